#pragma once

// The fonts and artwork compiled into the module, and the icon typeface made from the icon font.
//
//     g.setFont(juce::Font(quen::resources::iconTypeface()).withHeight(14.0f));
//     g.drawText(juce::String::charToString(quen::resources::glyphs::power), area, juce::Justification::centred);
//     auto undo = quen::resources::createDrawable(quen::resources::undoSvg);   // null if it does not parse
//
// The byte arrays are generated at build time: the fonts from Debian's packages (FontAwesome 4.7.0,
// Roboto Regular and Bold), the drawings from resources/artwork and the steel texture from a small
// program that draws it. Each drawing's outline is a transparent rectangle of its viewBox, so a
// drawable made from it has the viewBox's size; the icons are drawn in opaque black, which the
// buttons that show them recolour.
//
// Threading: the resources are constant; iconTypeface() and createDrawable() are for the message
// thread.

#include "ui/ResourceData.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quen::resources
{
// The process-wide typeface of the icon font, made on first use and kept until the module unloads;
// never null.
const juce::Typeface::Ptr& iconTypeface();

// A drawable made from an SVG resource, or null when the text does not parse.
std::unique_ptr<juce::Drawable> createDrawable(const Resource& svg);

// Code points of the icon font's glyphs that the user interface draws.
namespace glyphs
{
inline constexpr juce::juce_wchar caretUp = 0xf0d8;
inline constexpr juce::juce_wchar caretRight = 0xf0da;
inline constexpr juce::juce_wchar caretDown = 0xf0d7;
inline constexpr juce::juce_wchar caretLeft = 0xf0d9;
inline constexpr juce::juce_wchar cross = 0xf00d;
inline constexpr juce::juce_wchar minus = 0xf068;
inline constexpr juce::juce_wchar emptySquare = 0xf096;
inline constexpr juce::juce_wchar power = 0xf011;
inline constexpr juce::juce_wchar eye = 0xf06e;
inline constexpr juce::juce_wchar search = 0xf002;
inline constexpr juce::juce_wchar chevronLeft = 0xf053;
inline constexpr juce::juce_wchar chevronRight = 0xf054;
inline constexpr juce::juce_wchar arrowRight = 0xf061;
inline constexpr juce::juce_wchar arrowLeft = 0xf060;
} // namespace glyphs
} // namespace quen::resources
