/*
 * Fills a combo box and a parallel file array from a folder of presets through
 * Morvel::List::fillFromFolder, and checks the prev/next button helpers and the list layout. Each
 * listing test builds a throw-away tree with FolderFixture, fills a fresh juce::ComboBox, then
 * flattens its popup menu with describe into one line per entry. The expected menu text and the
 * files array are compared together because item ID i + 1 must name files[i]. The button tests
 * drive updatePrevNextButtons and layoutListControls from case tables of positions and sizes.
 */
#include "editor/ListHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <unistd.h>

namespace
{
/** A scratch folder tree, removed at the end of the test. */
struct FolderFixture
{
    // Only the unique hidden path is used; the root folder is created at that path by the
    // constructor below.
    juce::TemporaryFile temporary{ juce::String(), juce::TemporaryFile::useHiddenFile };
    // Declared after temporary so that temporary already exists when this initialiser runs;
    // swapping the two members would read an unconstructed object.
    juce::File root = temporary.getFile();

    FolderFixture() { root.createDirectory(); }
    // Runs before temporary's own destructor, so the whole tree is gone by then.
    ~FolderFixture() { root.deleteRecursively (false); }

    // Creates any missing parent folders first, so nested paths such as "Type A/Clean 10.mzrp"
    // work in one call; the default text keeps every file non-empty.
    juce::File add (const juce::String& relativePath, const juce::String& text = "x") const
    {
        auto file = root.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }
};

/** One line per menu entry, indented by depth: "[Type A]" for a sub-menu,
    "3 Clean 10" for an item, "--" for a separator. */
void describeMenu (const juce::PopupMenu& menu, juce::StringArray& lines, int depth = 0)
{
    // The iterator walks one level only; the depth comes from recursing into each sub-menu below.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        const auto indent = juce::String::repeatedString ("  ", depth);
        if (item.isSeparator)
            lines.add (indent + "--");
        else if (item.subMenu != nullptr)
        {
            lines.add (indent + "[" + item.text + "]");
            // Children are listed right after their sub-menu line, so the output reads in menu
            // order, depth first.
            describeMenu (*item.subMenu, lines, depth + 1);
        }
        else
            lines.add (indent + juce::String (item.itemID) + " " + item.text);
    }
}

// Entry point that starts the recursion at depth 0 with an empty list.
juce::StringArray describe (const juce::PopupMenu& menu)
{
    juce::StringArray lines;
    describeMenu (menu, lines);
    return lines;
}
} // namespace

// The expected list shows what is left out: hidden files (.hidden.mzrp), hidden folders (.secret),
// and files with another extension (notes.txt).
TEST (ListHelpers, SubFoldersFirstNaturalCaseInsensitiveOrderDepthFirstIds)
{
    FolderFixture fixture;
    fixture.add ("Init.mzrp");
    fixture.add ("Type A/Clean 10.mzrp");
    fixture.add ("Type A/Brown Hair.mzrp");
    fixture.add ("Type A/clean 9.mzrp");
    fixture.add ("Type A/.hidden.mzrp");
    fixture.add ("Type A/notes.txt");
    // The extension matches regardless of case, and a dot in a folder name does not make it a
    // file.
    fixture.add ("a.b/Lead.MZRP"); // made on a system with other habits: still a preset
    fixture.add ("x.y.mzrp");
    fixture.add (".secret/Hidden Folder.mzrp");
    // An empty folder still appears, as an empty sub-menu.
    fixture.root.getChildFile ("Empty").createDirectory();
    // Names starting with "~" are names, not home folders.
    const auto archive = fixture.root.getFullPathName() + "/~Archive";
    // Built from the full path string, so the "~" is only ever part of a name.
    ASSERT_TRUE (juce::File (archive).createDirectory());
    ASSERT_TRUE (juce::File (archive + "/Old.mzrp").replaceWithText ("x"));
    ASSERT_TRUE (juce::File (archive + "/~").createDirectory());
    ASSERT_TRUE (juce::File (archive + "/~/Older.mzrp").replaceWithText ("x"));

    juce::ComboBox box;
    juce::Array<juce::File> files;
    // Sub-folders come before files at each level and are numbered depth first: inside ~Archive,
    // its sub-folder ~ takes ID 1 before Old takes 2.
    Morvel::List::fillFromFolder (box, files, fixture.root.getFullPathName(), "mzrp", true);

    const juce::StringArray expected{ "[~Archive]",  "  [~]",    "    1 Older", "  2 Old",       "[a.b]",
                                      "  3 Lead",    "[Empty]",  "[Type A]",    "  4 Brown Hair", "  5 clean 9",
                                      "  6 Clean 10", "7 Init", "8 x.y" };
    // Joined strings give a readable diff when the order is wrong; "clean 9" before "Clean 10"
    // shows the natural, case-insensitive order.
    EXPECT_EQ (describe (*box.getRootMenu()).joinIntoString ("|"), expected.joinIntoString ("|"));

    // Only the eight matching files are collected; the menu's folder entries carry no IDs.
    ASSERT_EQ (files.size(), 8);
    EXPECT_EQ (files[0].getFullPathName(), archive + "/~/Older.mzrp");
    EXPECT_EQ (files[1].getFullPathName(), archive + "/Old.mzrp");
    EXPECT_EQ (files[2], fixture.root.getChildFile ("a.b/Lead.MZRP"));
    EXPECT_EQ (files[4], fixture.root.getChildFile ("Type A/clean 9.mzrp"));
    EXPECT_EQ (files[7], fixture.root.getChildFile ("x.y.mzrp"));

    // The combo box counts items as the IDs run: index i is files[i].
    EXPECT_EQ (box.getNumItems(), 8);
    for (int i = 0; i < box.getNumItems(); ++i)
        EXPECT_EQ (box.getItemId (i), i + 1);
    // Filling leaves nothing selected.
    EXPECT_EQ (box.getSelectedItemIndex(), -1);

    // Without recursion only the folder's own files, numbered from 1.
    Morvel::List::fillFromFolder (box, files, fixture.root.getFullPathName(), "mzrp", false);
    // A second fill replaces the earlier items and files rather than appending, so numbering
    // starts again at 1.
    EXPECT_EQ (describe (*box.getRootMenu()).joinIntoString ("|"), "1 Init|2 x.y");
    EXPECT_EQ (files.size(), 2);
}

TEST (ListHelpers, MissingOrRelativeFolderGivesAnEmptyList)
{
    juce::ComboBox box;
    // Stale contents are put in first so each empty result also proves the old items were cleared.
    box.addItem ("stale", 1);
    juce::Array<juce::File> files{ juce::File ("/stale") };

    // "~" is no home folder: a stored path that starts with it is relative.
    for (const juce::String& folder : { juce::String ("/no/such/folder/anywhere"), juce::String ("relative/folder"),
                                        juce::String ("~"), juce::String ("~/"), juce::String ("~user/folder"),
                                        juce::String() })
    {
        // Each of these folders, including the empty string, must clear both the box and the
        // files.
        Morvel::List::fillFromFolder (box, files, folder, "wav", true);
        EXPECT_EQ (box.getNumItems(), 0) << folder;
        EXPECT_TRUE (files.isEmpty()) << folder;
    }
}

TEST (ListHelpers, SymbolicLinkLoopsEndAndLinkedFilesAreListedOnce)
{
    FolderFixture fixture;
    fixture.add ("Init.mzrp");
    fixture.add ("Sub/Deep.mzrp");
    // A link back to the root, one to the sub-folder's parent, and one to itself.
    ASSERT_EQ (::symlink (fixture.root.getFullPathName().toRawUTF8(),
                          fixture.root.getChildFile ("Loop").getFullPathName().toRawUTF8()),
               0);
    // Sub/Up points one level up, which is the root again.
    ASSERT_EQ (::symlink ("..", fixture.root.getChildFile ("Sub/Up").getFullPathName().toRawUTF8()), 0);
    // A link named Self that points at itself; it does not appear in the expected menu.
    ASSERT_EQ (::symlink ("Self", fixture.root.getChildFile ("Self").getFullPathName().toRawUTF8()), 0);

    juce::ComboBox box;
    juce::Array<juce::File> files;
    // The walk must end despite the loops, and Deep must be listed once even though Loop and Up
    // both reach Sub.
    Morvel::List::fillFromFolder (box, files, fixture.root.getFullPathName(), "mzrp", true);

    // Each real folder is walked once; the loops show as empty sub-menus.
    EXPECT_EQ (describe (*box.getRootMenu()).joinIntoString ("|"), "[Loop]|[Sub]|  [Up]|  1 Deep|2 Init");
    ASSERT_EQ (files.size(), 2);
    // Paths stay under the listed folder as the user sees it.
    EXPECT_TRUE (files[0].isAChildOf (fixture.root));
}

TEST (ListHelpers, DeepTreesAreEnteredToABoundedDepth)
{
    FolderFixture fixture;
    juce::String path;
    // Each level holds one file, so the count of listed files equals the number of levels entered.
    for (int level = 0; level < Morvel::List::maxFolderDepth + 4; ++level)
    {
        path << "d" << level << "/";
        fixture.add (path + "p" + juce::String (level) + ".mzrp");
    }

    juce::ComboBox box;
    juce::Array<juce::File> files;
    Morvel::List::fillFromFolder (box, files, fixture.root.getFullPathName(), "mzrp", true);
    // Levels 0 .. maxFolderDepth - 1 below the root are entered.
    EXPECT_EQ (files.size(), Morvel::List::maxFolderDepth);
}

TEST (ListHelpers, PrevNextButtonsFollowThePositionInTheList)
{
    struct Case
    {
        int index, first, last;
        bool prevEnabled, nextEnabled;
    };
    const Case cases[] = {
        { 0, 0, 4, false, true },  // first item
        { 2, 0, 4, true, true },   // in the middle
        { 4, 0, 4, true, false },  // last item
        { 0, 0, 0, false, true },  // a single item
        { -1, 0, 4, true, true },  // nothing selected
        { -1, 0, -1, true, false } // an empty list
    };

    juce::OwnedArray<juce::Button> buttons;
    buttons.add (new juce::TextButton ("Prev"));
    buttons.add (new juce::TextButton ("Next"));
    std::array<std::unique_ptr<juce::Button>, 2> pair{ std::make_unique<juce::TextButton>(),
                                                       std::make_unique<juce::TextButton>() };
    for (const auto& c : cases)
    {
        // Every button starts in the opposite state to the expected previous state, so a call that
        // left the buttons untouched would fail the checks.
        for (auto* button : buttons)
            button->setEnabled (!c.prevEnabled);
        Morvel::List::updatePrevNextButtons (c.index, c.first, c.last, buttons);
        EXPECT_EQ (buttons[0]->isEnabled(), c.prevEnabled) << "index " << c.index << " last " << c.last;
        EXPECT_EQ (buttons[1]->isEnabled(), c.nextEnabled) << "index " << c.index << " last " << c.last;

        // The same cases run through the std::array overload.
        Morvel::List::updatePrevNextButtons (c.index, c.first, c.last, pair);
        EXPECT_EQ (pair[0]->isEnabled(), c.prevEnabled);
        EXPECT_EQ (pair[1]->isEnabled(), c.nextEnabled);
    }
}

TEST (ListHelpers, LayoutPutsTheButtonsOverTheRightEndOfTheBox)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> box, prev, next;
    };
    const Case cases[] = {
        { 256, 30, { 0, 3, 256, 24 }, { 226, 3, 12, 24 }, { 238, 3, 12, 24 } },
        { 400, 40, { 0, 3, 400, 34 }, { 370, 3, 12, 34 }, { 382, 3, 12, 34 } },
        { 20, 4, { 0, 3, 20, 0 }, { 0, 3, 12, 0 }, { 12, 3, 2, 0 } }, // narrower than the strip
    };

    for (const auto& c : cases)
    {
        juce::Component list;
        juce::ComboBox box;
        juce::OwnedArray<juce::Button> buttons;
        buttons.add (new juce::TextButton());
        buttons.add (new juce::TextButton());
        list.addAndMakeVisible (box);
        for (auto* button : buttons)
            list.addAndMakeVisible (button);
        // At 256 x 30 the expected bounds put the box at y 3 with height 24, next at 238..250 and
        // prev at 226..238, leaving 6 px on the right. At 20 x 4 the height 4 - 6 goes to 0, prev
        // is placed at 0 and next is cut to 2 px wide.
        list.setSize (c.width, c.height);

        Morvel::List::layoutListControls (box, buttons);
        EXPECT_EQ (box.getBounds(), c.box) << c.width;
        EXPECT_EQ (buttons[0]->getBounds(), c.prev) << c.width;
        EXPECT_EQ (buttons[1]->getBounds(), c.next) << c.width;
        // Detaches the children before the buttons and the box go out of scope.
        list.removeAllChildren();
    }
}
