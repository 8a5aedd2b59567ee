#include "plugin/SystemOpen.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace
{
std::function<bool (const juce::StringArray&)>& testLauncher()
{
    static std::function<bool (const juce::StringArray&)> launcher;
    return launcher;
}

bool launchOpener (const juce::String& target)
{
    // An argument starting with '-' would be read as an option.
    if (target.isEmpty() || target.startsWithChar ('-'))
        return false;

    const juce::StringArray arguments{ "xdg-open", target };
    if (testLauncher())
        return testLauncher() (arguments);

    // Openers still running are kept so that, once finished, they are reaped
    // here instead of lingering as zombies for the life of the host.
    static std::vector<std::unique_ptr<juce::ChildProcess>> openers;
    std::erase_if (openers, [] (const auto& opener) { return !opener->isRunning(); });

    auto opener = std::make_unique<juce::ChildProcess>();
    if (!opener->start (arguments, 0))
        return false;

    openers.push_back (std::move (opener));
    return true;
}
} // namespace

void setOpenLauncherForTesting (std::function<bool (const juce::StringArray&)> launcher)
{
    testLauncher() = std::move (launcher);
}

bool openWithDefaultApplication (const juce::File& target)
{
    const auto fullPath = target.getFullPathName();
    if (!juce::File::isAbsolutePath (fullPath))
        return false;

    // Regular files only: opening a FIFO or a device would hang the viewer.
    std::error_code error;
    const auto status = std::filesystem::status (fullPath.toStdString(), error);
    if (error || !(std::filesystem::is_directory (status) || std::filesystem::is_regular_file (status)))
        return false;

    return launchOpener (fullPath);
}

bool openWithDefaultApplication (const juce::URL& webPage)
{
    const auto scheme = webPage.getScheme();
    if (!webPage.isWellFormed() || !(scheme == "http" || scheme == "https") || webPage.getDomain().isEmpty())
        return false;

    return launchOpener (webPage.toString (true));
}
