// Writes one PNG sheet per control family into the folder given on the
// command line (default: ./gallery): each cell is a control in one state,
// drawn at twice its size on the editor's background, captioned below.

#include "controls/LookAndFeel.h"
#include "controls/Meter.h"
#include "controls/Slider.h"
#include "controls/VectorKnob.h"
#include "plugin/SharedConstants.h"
#include "tests/controls/GuiHarness.h"

#include <iostream>
#include <vector>

namespace
{
// Every cell is drawn at this factor, whether it is a component snapshot or painted through a
// transform.
constexpr float scale = 2.0f;

struct Cell
{
    juce::String caption;
    juce::Image image;
};

// Collects captioned images in the order they are added, then lays them out as a four-column grid
// in one PNG named after the sheet.
class Sheet
{
public:
    explicit Sheet (juce::String sheetName) : name (std::move (sheetName)) {}

    void add (const juce::String& caption, const juce::Image& image)
    {
        // An invalid image, such as a default-constructed one, is replaced by a 1 x 1 transparent
        // image. The cell and its caption still appear.
        cells.push_back ({ caption, image.isValid() ? image : juce::Image (juce::Image::ARGB, 1, 1, true) });
    }

    /** The component at twice its size. */
    void add (const juce::String& caption, juce::Component& component)
    {
        // The snapshot includes child components and is rendered at twice the size.
        add (caption, component.createComponentSnapshot (component.getLocalBounds(), true, scale));
    }

    /** Something painted into a width x height area, at twice its size. */
    void add (const juce::String& caption, int width, int height, const std::function<void (juce::Graphics&)>& paint)
    {
        // A transparent image at the scaled size. The transform lets the paint callback work in
        // the control's own, unscaled coordinates.
        juce::Image image (juce::Image::ARGB, juce::roundToInt (width * scale), juce::roundToInt (height * scale),
                           true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        paint (g);
        add (caption, image);
    }

    // Every cell gets the size of the largest image, but no smaller than 160 x 40. Rows are laid
    // out left to right.
    bool write (const juce::File& folder) const
    {
        const int columns = 4, padding = 16, captionHeight = 36;
        int cellWidth = 160, cellHeight = 40;
        for (const auto& cell : cells)
        {
            cellWidth = juce::jmax (cellWidth, cell.image.getWidth());
            cellHeight = juce::jmax (cellHeight, cell.image.getHeight());
        }
        // Rounds the row count up: 9 cells fill 3 rows.
        const int rows = (static_cast<int> (cells.size()) + columns - 1) / columns;
        const int pitchX = cellWidth + 2 * padding;
        // For example, 60 x 60 knobs snapshot at 120 x 120 give cells of 160 x 120. That makes
        // pitchX 192, pitchY 188, and the sheet 768 pixels wide.
        const int pitchY = cellHeight + captionHeight + 2 * padding;

        // At least one row, so an empty sheet still yields a valid image.
        juce::Image sheet (juce::Image::ARGB, columns * pitchX, juce::jmax (1, rows) * pitchY, true);
        juce::Graphics g (sheet);
        g.fillAll (Palette::blackBrighter);
        g.setFont (Morvel::LookAndFeel::getSemiBoldFont());

        for (size_t i = 0; i < cells.size(); ++i)
        {
            // Cell 5 lands in column 1 of row 1.
            const int x = static_cast<int> (i % columns) * pitchX + padding;
            const int y = static_cast<int> (i / columns) * pitchY + padding;
            const auto& cell = cells[i];

            // A faint frame shows the control's own bounds.
            const juce::Rectangle<int> frame (x, y, cell.image.getWidth(), cell.image.getHeight());
            g.setColour (juce::Colours::white.withAlpha (0.12f));
            g.drawRect (frame.expanded (1), 1);
            g.setOpacity (1.0f); // images are drawn at the current colour's opacity
            g.drawImageAt (cell.image, x, y);

            g.setColour (juce::Colours::white.withAlpha (0.8f));
            // Captions start below the shared cell height rather than the image's own height, so
            // they line up across a row. Each caption wraps onto at most two lines.
            g.drawFittedText (cell.caption, x, y + cellHeight + 4, cellWidth, captionHeight - 4,
                              juce::Justification::centredTop, 2);
        }

        const auto file = folder.getChildFile (name + ".png");
        // A failure is reported and returns false. On success the written path is printed.
        if (!GuiTesting::writePng (sheet, file))
        {
            std::cerr << "could not write " << file.getFullPathName() << "\n";
            return false;
        }
        std::cout << file.getFullPathName() << "\n";
        return true;
    }

private:
    juce::String name;
    std::vector<Cell> cells;
};

bool hasDisplay()
{
    // A primary display is what the hover states need, since they put a real window on screen.
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

//==============================================================================

bool lookAndFeelSheets (const juce::File& folder)
{
    // lf is declared before the components, so it outlives them. Each component still detaches
    // from it once its snapshot is taken.
    Morvel::LookAndFeel lf;
    // Collects failures while every sheet is still written.
    bool ok = true;

    {
        Sheet sheet ("look-and-feel-buttons");
        const auto onColour = Palette::orange;
        struct State
        {
            const char* caption;
            bool enabled, on;
        };
        for (const auto& s : { State{ "text button off", true, false }, State{ "text button on", true, true },
                               State{ "disabled off", false, false }, State{ "disabled on", false, true } })
        {
            juce::TextButton button ("PRESET");
            button.setLookAndFeel (&lf);
            // The colour used for the text of a toggled-on button.
            button.setColour (juce::TextButton::textColourOnId, onColour);
            button.setSize (100, 30);
            button.setEnabled (s.enabled);
            button.setToggleState (s.on, juce::dontSendNotification);
            sheet.add (s.caption, button);
            button.setLookAndFeel (nullptr);
        }

        if (hasDisplay())
        {
            juce::TextButton button ("PRESET");
            button.setLookAndFeel (&lf);
            {
                // The window's scope ends before the look is detached, so the button leaves the
                // screen first.
                GuiTesting::DesktopWindow window (button, { 100, 100, 100, 30 });
                juce::Image hovered;
                window.whileHovering (
                    button, { 50.0f, 15.0f },
                    [&] { hovered = button.createComponentSnapshot (button.getLocalBounds(), true, scale); });
                sheet.add ("under the pointer", hovered);
            }
            button.setLookAndFeel (nullptr);
        }

        juce::ComboBox box;
        box.setLookAndFeel (&lf);
        box.addItemList ({ "Cabinet 1", "Cabinet 2" }, 1);
        box.setSelectedId (1, juce::dontSendNotification);
        box.setSize (140, 24);
        sheet.add ("combo box (flat)", box);
        box.setLookAndFeel (nullptr);

        // The number encodes the state: 1 means pointer over and 2 means dragging, matching
        // drawCornerResizer's two flags.
        for (const auto& s : { std::pair{ "resizer", 0 }, std::pair{ "resizer, pointer over", 1 },
                               std::pair{ "resizer, dragging", 2 } })
            sheet.add (s.first, 24, 24,
                       [&] (juce::Graphics& g) { lf.drawCornerResizer (g, 24, 24, s.second == 1, s.second == 2); });

        juce::Component parent, content;
        parent.setSize (400, 400);
        content.setSize (100, 40);
        // The box needs content, a target area and a parent. Its bounds are then forced to 140 x
        // 90 so they match the painted area.
        juce::CallOutBox callOut (content, { 150, 150, 10, 10 }, &parent);
        callOut.setLookAndFeel (&lf);
        callOut.setBounds (0, 0, 140, 90);
        juce::Path body;
        // The outline handed to the background drawing as the box's body.
        body.addRoundedRectangle (16.0f, 16.0f, 100.0f, 50.0f, 4.0f);
        juce::Image cache;
        sheet.add ("call-out background", 140, 90,
                   [&] (juce::Graphics& g) { lf.drawCallOutBoxBackground (callOut, g, body, cache); });
        callOut.setLookAndFeel (nullptr);

        // write comes before && ok, so it runs even when an earlier sheet failed.
        ok = sheet.write (folder) && ok;
    }

    {
        Sheet sheet ("look-and-feel-popup-menu");
        juce::DrawablePath icon;
        juce::Path square;
        square.addRoundedRectangle (0.0f, 0.0f, 10.0f, 10.0f, 2.0f);
        icon.setPath (square);
        icon.setFill (Palette::orange);

        // Eight items of 24 px plus 4 px above and below give a 200 px tall menu.
        const int width = 200, itemHeight = 24;
        sheet.add ("menu: plain, ticked, icon, sub-menu, highlighted, inactive, shortcut, separator", width,
                   itemHeight * 8 + 8,
                   [&] (juce::Graphics& g)
                   {
                       lf.drawPopupMenuBackground (g, width, itemHeight * 8 + 8);
                       // Advanced by each item call through the lambda's capture, so the items
                       // stack in call order.
                       int y = 4;
                       const auto item = [&] (bool separator, bool active, bool highlighted, bool ticked, bool sub,
                                              const char* text, const char* shortcut, const juce::Drawable* ic)
                       {
                           lf.drawPopupMenuItem (g, { 0, y, width, itemHeight }, separator, active, highlighted, ticked,
                                                 sub, text, shortcut, ic, nullptr);
                           y += itemHeight;
                       };
                       item (false, true, false, false, false, "Plain item", "", nullptr);
                       item (false, true, false, true, false, "Ticked item", "", nullptr);
                       item (false, true, false, true, false, "Item with icon", "", &icon);
                       item (false, true, false, false, true, "Sub-menu", "", nullptr);
                       item (false, true, true, false, false, "Highlighted", "", nullptr);
                       item (false, false, false, false, false, "Inactive", "", nullptr);
                       item (false, true, false, false, false, "Save", "Ctrl+S", nullptr);
                       // The last row is a separator with no text.
                       item (true, true, false, false, false, "", "", nullptr);
                   });
        ok = sheet.write (folder) && ok;
    }
    return ok;
}

bool knobSheet (const juce::File& folder)
{
    Sheet sheet ("knob");
    for (double value : { 0.0, 0.25, 0.5, 0.75, 1.0 })
    {
        Morvel::Knob knob;
        knob.setSize (60, 60);
        knob.setValue (value, juce::dontSendNotification);
        sheet.add ("value " + juce::String (value), knob);
    }
    for (double value : { 0.0, 1.0 })
    {
        Morvel::Knob knob;
        knob.setSize (60, 60);
        // The two end values of a reversed knob.
        knob.setReversed (true);
        knob.setValue (value, juce::dontSendNotification);
        sheet.add ("reversed, value " + juce::String (value), knob);
    }
    {
        Morvel::Knob knob;
        knob.setSize (60, 60);
        knob.setValue (0.3, juce::dontSendNotification);
        // Press at the centre and drag to the top edge. The snapshot is taken mid-drag, then the
        // release ends the gesture before the knob is destroyed.
        GuiTesting::press (knob, { 30.0f, 30.0f });
        GuiTesting::drag (knob, { 30.0f, 30.0f }, { 30.0f, 0.0f });
        sheet.add ("dragging", knob);
        GuiTesting::release (knob, { 30.0f, 0.0f }, { 30.0f, 30.0f });
    }
    if (hasDisplay())
    {
        Morvel::Knob knob;
        knob.setValue (0.6, juce::dontSendNotification);
        GuiTesting::DesktopWindow window (knob, { 100, 100, 60, 60 });
        juce::Image hovered;
        window.whileHovering (knob, { 30.0f, 30.0f },
                              [&] { hovered = knob.createComponentSnapshot (knob.getLocalBounds(), true, scale); });
        sheet.add ("under the pointer", hovered);
    }
    {
        Morvel::Knob knob;
        // A 60 x 14 read-out below the dial, hence the height of 60 + 14 = 74.
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 14);
        knob.setSize (60, 74);
        knob.setValue (0.42, juce::dontSendNotification);
        sheet.add ("with text box", knob);
    }
    for (int size : { 14, 12 })
    {
        Morvel::Knob knob;
        knob.setSize (size, size);
        knob.setValue (0.5, juce::dontSendNotification);
        // The caption marks sizes of 12 px and below with "no room: nothing". The picture shows
        // what the knob really draws.
        sheet.add (juce::String (size) + " px" + (size <= 12 ? " (no room: nothing)" : ""), knob);
    }
    return sheet.write (folder);
}

bool meterSheet (const juce::File& folder)
{
    Sheet sheet ("meter");
    // Includes values above 1 and below 0. Each caption pairs the requested level with what
    // getLevel returns afterwards.
    for (float level : { 0.0f, 0.1f, 0.3f, 0.6f, 0.7f, 0.9f, 1.0f, 1.5f, -0.1f })
    {
        Morvel::Meter meter;
        meter.setSize (58, 30);
        meter.setLevel (level);
        sheet.add ("level " + juce::String (level, 2) + " (" + juce::String (meter.getLevel()) + " bars)", meter);
    }
    return sheet.write (folder);
}

bool sliderSheet (const juce::File& folder)
{
    Sheet sheet ("sliders");
    // Three slider types, given by number, each shown at five values.
    const std::pair<int, const char*> kinds[] = { { 0, "volume" }, { 1, "pan" }, { 2, "mix" } };
    for (const auto& [type, name] : kinds)
        for (double value : { 0.0, 0.25, 0.5, 0.75, 1.0 })
        {
            Morvel::Slider slider (type);
            slider.setSize (150, 30);
            slider.getSlider().setValue (value, juce::dontSendNotification);
            // The value is set without notification, and updateLabels is called explicitly before
            // each snapshot.
            slider.updateLabels();
            sheet.add (juce::String (name) + " " + juce::String (value), slider);
        }
    {
        Morvel::Slider slider (Morvel::Slider::volume);
        slider.setSize (150, 30);
        slider.getSlider().setValue (0.5, juce::dontSendNotification);
        slider.updateLabels();
        // The read-out's editor is open for the snapshot. It is then closed with its contents
        // discarded.
        slider.getLabel (1)->showEditor();
        sheet.add ("volume, read-out being edited", slider);
        slider.getLabel (1)->hideEditor (true);
    }
    {
        Morvel::Slider slider (Morvel::Slider::volume);
        slider.setSize (150, 30);
        slider.setEnabled (false);
        slider.getSlider().setValue (0.7, juce::dontSendNotification);
        slider.updateLabels();
        sheet.add ("volume, disabled", slider);
    }
    return sheet.write (folder);
}
} // namespace

int main (int argc, char** argv)
{
    // Brings up JUCE's GUI support for the whole run. It must outlive every component and image
    // made below.
    juce::ScopedJuceInitialiser_GUI juce;

    // A relative folder name is resolved against the working directory; "gallery" is the default.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "gallery");
    // Succeeds when the folder already exists.
    if (!folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }
    if (!hasDisplay())
        std::cerr << "no X server: hover states left out (run under xvfb-run -a)\n";

    // As in the editor: the base look is the default for every component
    // without one of its own.
    Morvel::LookAndFeel defaultLook;
    // The default is reset to nullptr before defaultLook goes out of scope.
    juce::LookAndFeel::setDefaultLookAndFeel (&defaultLook);

    bool ok = lookAndFeelSheets (folder);
    // Each sheet runs even when an earlier one failed. The exit code reports whether any of them
    // failed.
    ok = knobSheet (folder) && ok;
    ok = meterSheet (folder) && ok;
    ok = sliderSheet (folder) && ok;

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return ok ? 0 : 1;
}
