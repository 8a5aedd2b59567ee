#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/*  Keys belong to the host unless the user is typing text.

    In a host the plug-in's window lies inside the host's, and the keys the
    user presses (the transport's space, the host's shortcuts) reach the host
    only while the X input focus stays with the host's window. The
    framework's controls take the keyboard focus when clicked (buttons,
    combo boxes and list boxes want it by default, and a click on any other
    control hands it to the first that wants it), and taking it moves the
    X input focus into the plug-in's window, where every key is lost: the
    plug-in uses none. */
namespace Morvel::KeyboardFocus
{
/** True for a component the user types into: a text editor, an editable label. */
bool typesText (const juce::Component&);

/** Neither the component nor anything inside it wants the keyboard focus
    or takes it on a click, text entry excepted. Covers the children the
    component has now. */
void leaveWithHost (juce::Component&);

/** For a window that is its own keyboard-focus container: keys move the
    focus between its components as usual, but no component is ever given
    the focus as the container's default, which the framework does whenever
    a click lands on a component that does not want the focus (and would
    hand it to the first text field of the window). */
std::unique_ptr<juce::ComponentTraverser> makeTraverserWithoutDefault();

/** For the framework's own file dialog, just opened: the keys the user
    types go to its file-name field from the start, and Escape there cancels
    the dialog as it does anywhere else in it. Left to itself, the dialog's
    window takes the keyboard focus for itself when it gets the input focus
    (keys typed before a click on the field are lost), and the field keeps
    Escape from the dialog's Cancel button. */
void typeIntoFileName (juce::FileChooserDialogBox&);
} // namespace Morvel::KeyboardFocus
