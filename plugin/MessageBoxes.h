#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/*  Every message the plug-in shows. None of these blocks: each returns at
    once and the callback, which may be empty, runs on the message thread
    when the box is dismissed. Call them on the message thread only.

    The associated component may be any component of the plug-in's window:
    the box comes up centred over that window, at the window's scale. */

/** The chosen button as the callbacks receive it, counting from 0. */
enum MessageBoxChoice
{
    messageBoxYes = 0,
    messageBoxNo = 1
};

using MessageBoxCallback = std::function<void (int)>;

/** Maps what juce::AlertWindow reports to the index of the chosen button.
    JUCE 7 reports the first of two buttons as 1 and the second as 0, and 0
    as well for a box closed by escape or removed by the program; so only a
    real click on YES gives messageBoxYes, anything else messageBoxNo. A box
    with one button always gives 0. */
int messageBoxChoiceFromAlertResult (int numButtons, int alertResult) noexcept;

/** One "OK" button. */
void showMessage (const juce::String& title, const juce::String& message, juce::Component* associatedComponent,
                  MessageBoxCallback callback, juce::MessageBoxIconType icon);

/** "YES" then "NO", with the question icon. */
void showYesNoMessage (const juce::String& title, const juce::String& message, juce::Component* associatedComponent,
                       MessageBoxCallback callback);

struct MessageText
{
    juce::String title, message;
};

MessageText newerPresetVersionText (const juce::String& presetName);
MessageText presetOverwriteText (const juce::String& presetName);

/** A preset from a newer version of the plug-in; name is the preset file's
    name with its extension. */
void showNewerPresetVersionMessage (const juce::String& name, juce::Component* associatedComponent,
                                    MessageBoxCallback callback);

/** Asks before overwriting a preset; the callback overwrites only on
    messageBoxYes. name is the preset file's name without its extension. */
void confirmPresetOverwrite (const juce::String& name, juce::Component* associatedComponent,
                             MessageBoxCallback callback);

void showUserManualNotFoundMessage (juce::Component* associatedComponent);
void showImpulseResponsePathTooLongMessage (juce::Component* associatedComponent);
void showImpulseResponseNotRecognisedMessage (juce::Component* associatedComponent);
