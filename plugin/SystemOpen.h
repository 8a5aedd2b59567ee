#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/*  Opening a folder, a document or a web page with the desktop's default
    application (the preset folder, the user manual, the maker's web site).

    Both calls end in one launcher that starts xdg-open with the target as
    its single argument: no shell ever parses the target, and an executable
    file is opened with its viewer, never run. Message thread only.
    Returns false, launching nothing, when the target is refused or the
    opener cannot be started. */

/** Accepts an existing folder or regular file given by an absolute path. */
bool openWithDefaultApplication (const juce::File& target);

/** Accepts a well-formed http or https address. */
bool openWithDefaultApplication (const juce::URL& webPage);

/** Tests only: replaces the launcher. It receives the argument vector that
    would be started ("xdg-open", target) and returns whether it started;
    an empty function puts xdg-open back. */
void setOpenLauncherForTesting (std::function<bool (const juce::StringArray&)> launcher);
