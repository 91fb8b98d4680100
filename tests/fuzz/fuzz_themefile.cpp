// A theme file of the user's: this input is the file's content. The theme manager reads it
// beside the built-in themes, builds every theme and selects each one, as the settings
// screen would.
#include "Config.h"
#include "FuzzEnvironment.h"
#include "ThemeManager.h"

#include <QDir>
#include <QFile>

#include <cstdint>

namespace {

QString systemFolder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::initialise(FuzzEnvironment::Application::Gui);
    systemFolder = FuzzEnvironment::folder() + "/system-themes";
    QDir().mkpath(systemFolder);
    // Where the chosen theme is stored, as in the program.
    new Config();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QFile file(systemFolder + "/input.theme");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    file.close();

    ThemeManager themes(systemFolder, nullptr);
    for (const QString &name : themes.allThemes()) {
        themes.setCurrent(name);
        const Theme *theme = themes.current();
        (void)theme->name();
        (void)theme->btnPressed()->text();
    }
    return 0;
}
