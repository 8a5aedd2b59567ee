#pragma once

#include "plugin/PresetSlots.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <filesystem>
#include <set>
#include <string>

/*  The folder lists of the editor (presets, impulse responses): a combo box
    whose popup mirrors a folder tree, with a previous and a next button at
    its right end.

    Menu order: within a folder its sub-folders come first, as sub-menus,
    then its own files; both sorted by file name in natural order without
    regard to letter case ("Clean 9" before "Clean 10"). Item IDs run from 1,
    depth-first in menu order, which is also how the combo box counts its
    items: the item with ID n is files[n - 1].

    The scan is bounded. Folders are entered by their canonical location, so
    a symbolic link back to a parent (or any other loop) is listed as an
    empty sub-menu instead of being walked again, and the tree is entered at
    most maxFolderDepth levels deep, through at most maxVisitedFolders
    folders, and yields at most maxListedFiles files.
    Hidden files and folders (names starting with a dot) are never listed;
    file patterns match without regard to letter case, as "*.WAV" files made
    on other systems are still WAV files.

    Message thread only (they build menus and touch components). */

namespace Morvel::List
{
/** Sub-folder levels below the listed folder that are entered. */
constexpr int maxFolderDepth = 16;
/** A menu longer than this is of no use to anyone; the scan stops there. */
constexpr int maxListedFiles = 4096;
/** A link to a large tree (the home folder, the root) ends here too. */
constexpr int maxVisitedFolders = 1024;

/** The file-name order of the lists: natural, not case-sensitive; names that
    compare equal that way fall back to a case-sensitive comparison, so the
    order never depends on the order the system returned them in. */
inline bool fileNameLess (const juce::File& a, const juce::File& b)
{
    const auto nameA = a.getFileName(), nameB = b.getFileName();
    const int natural = nameA.compareNatural (nameB, false);
    if (natural != 0)
        return natural < 0;
    return nameA.compare (nameB) < 0;
}

namespace detail
{
struct FolderScan
{
    std::set<std::string> visited; ///< canonical paths of the folders entered
    int depth = 0;
};

/** Where a folder really is, links resolved; empty when it cannot be told. */
inline std::string canonicalFolder (const juce::File& folder)
{
    std::error_code error;
    const auto path = std::filesystem::canonical (folder.getFullPathName().toStdString(), error);
    return error ? std::string() : path.string();
}

inline void sortByFileName (juce::Array<juce::File>& list)
{
    std::stable_sort (list.begin(), list.end(), fileNameLess);
}

inline void addFolderToMenu (juce::PopupMenu& menu, const juce::File& folder, int& counter,
                             const juce::String& pattern, juce::Array<juce::File>& files, bool recursive,
                             FolderScan& scan)
{
    if (!folder.isDirectory())
        return;
    const auto where = canonicalFolder (folder);
    if (where.empty() || static_cast<int> (scan.visited.size()) >= maxVisitedFolders
        || !scan.visited.insert (where).second)
        return;

    if (recursive && scan.depth < maxFolderDepth)
    {
        auto folders = folder.findChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles, false,
                                              "*", juce::File::FollowSymlinks::yes);
        sortByFileName (folders);
        for (const auto& sub : folders)
        {
            juce::PopupMenu subMenu;
            ++scan.depth;
            // The child by name, not the link's target: every listed path
            // stays under the listed folder. The name is taken as written (a
            // folder "~Archive" is no home folder).
            addFolderToMenu (subMenu, childFileNamed (folder, sub.getFileName()), counter, pattern, files, true, scan);
            --scan.depth;
            menu.addSubMenu (sub.getFileName(), subMenu, true);
        }
    }

    auto found = folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*",
                                        juce::File::FollowSymlinks::yes);
    sortByFileName (found);
    for (const auto& file : found)
    {
        if (files.size() >= maxListedFiles)
            return;
        if (!file.getFileName().matchesWildcard (pattern, true))
            continue;
        ++counter;
        menu.addItem (counter, file.getFileNameWithoutExtension(), true, false);
        files.add (file);
    }
}
} // namespace detail

/** Appends the folder's tree to menu (sub-menus first, then the files that
    match pattern, e.g. "*.mzrp"), numbering items from counter + 1 and
    appending each listed file to files. Sub-folders are entered only when
    recursive. A missing folder adds nothing. Returns a copy of the menu. */
inline juce::PopupMenu addFolderToMenu (juce::PopupMenu& menu, const juce::String& folderPath, int& counter,
                                        const juce::String& pattern, juce::Array<juce::File>& files, bool recursive)
{
    detail::FolderScan scan;
    if (isFullPath (folderPath))
        detail::addFolderToMenu (menu, juce::File (folderPath), counter, pattern, files, recursive, scan);
    return menu;
}

/** Rebuilds box and files from the folder's tree: every file with the
    extension (without its dot), in menu order. The box is cleared without
    notification, so nothing is selected afterwards. */
inline void fillFromFolder (juce::ComboBox& box, juce::Array<juce::File>& files, const juce::String& folderPath,
                            const juce::String& extension, bool recursive)
{
    const auto pattern = "*." + extension;
    files.clearQuick();
    box.clear (juce::dontSendNotification);
    int counter = 0;
    addFolderToMenu (*box.getRootMenu(), folderPath, counter, pattern, files, recursive);
}

/** Enables the Prev (buttons[0]) and Next (buttons[1]) buttons for the item
    at index of the items first..last: Prev off on the first item, Next off on
    the last; a single item disables Prev only; with nothing selected (-1)
    both stay on, except that an empty list (last -1) disables Next.
    Buttons is any indexable pair of button pointers (juce::OwnedArray,
    std::array of std::unique_ptr). */
template <class Buttons>
void updatePrevNextButtons (int index, int first, int last, Buttons& buttons)
{
    if (buttons.size() < 2 || buttons[0] == nullptr || buttons[1] == nullptr)
        return;
    if (index == first || index != last)
    {
        buttons[0]->setEnabled (index != first);
        buttons[1]->setEnabled (true);
    }
    else
    {
        buttons[1]->setEnabled (false);
        buttons[0]->setEnabled (true);
    }
}

/** Places a list's box and its Prev/Next buttons in the box's parent: the
    box spans the full width, 3 units off top and bottom; the buttons, 12
    wide and as high as the box, lie over its right end, Prev at w - 30 and
    Next at w - 18 (in a 256 x 30 list: box 0, 3, 256, 24, Prev 226, 3, 12,
    24, Next 238, 3, 12, 24). */
template <class Buttons>
void layoutListControls (juce::ComboBox& box, Buttons& buttons)
{
    auto* parent = box.getParentComponent();
    if (parent == nullptr)
        return;
    const auto area = parent->getLocalBounds();
    const auto boxArea = juce::Rectangle<int> (area.getX(), area.getY() + 3, juce::jmax (area.getWidth(), 0),
                                               juce::jmax (area.getHeight() - 6, 0));
    box.setBounds (boxArea);

    auto strip = area;
    strip.removeFromRight (6);
    strip = strip.removeFromRight (24).withY (boxArea.getY()).withHeight (boxArea.getHeight());
    for (int i = 0; i < juce::jmin (2, static_cast<int> (buttons.size())); ++i)
        if (buttons[i] != nullptr)
            buttons[i]->setBounds (strip.removeFromLeft (12));
}
} // namespace Morvel::List
