#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  Icon buttons: juce::DrawableButtons (ImageFitted) showing embedded SVG
    documents in the documents' own colours, parsed once at construction.
    Each has pictures for normal, over and down, for the off and the on
    toggle state; no disabled pictures, so the framework dims the normal one.
    The owner places the button, sets onClick and any toggle behaviour.
    Message thread only. */

namespace Morvel::Button
{
/** Power symbol: dark grey off, red on. */
class BypassOrange : public juce::DrawableButton
{
public:
    BypassOrange();
    ~BypassOrange() override;
};

/** Triangle right while off (snapshot A), left while on (snapshot B). */
class Copy : public juce::DrawableButton
{
public:
    Copy();
    ~Copy() override;
};

/** Three bars. */
class Hamburger : public juce::DrawableButton
{
public:
    Hamburger();
    ~Hamburger() override;
};

/** Three dots in a column; one bar under the mouse. */
class Kebab : public juce::DrawableButton
{
public:
    Kebab();
    ~Kebab() override;
};

/** Folder while off; a cross while on (a user impulse response is loaded). */
class Load : public juce::DrawableButton
{
public:
    Load();
    ~Load() override;
};

/** The maker's mark, 30 x 30. */
class Logo : public juce::DrawableButton
{
public:
    Logo();
    ~Logo() override;
};

/** Triangle right. */
class Next : public juce::DrawableButton
{
public:
    Next();
    ~Next() override;
};

/** Triangle left. */
class Prev : public juce::DrawableButton
{
public:
    Prev();
    ~Prev() override;
};

/** Sampled wave: grey off, red on. */
class Resample : public juce::DrawableButton
{
public:
    Resample();
    ~Resample() override;
};
} // namespace Morvel::Button
