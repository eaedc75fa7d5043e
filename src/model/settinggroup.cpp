/*
 * Finds a setting group's row by the command byte that writes it.
 */
#include "settinggroup.h"

namespace SettingGroups
{

const Info *byWriteCommand(quint8 command)
{
    for (const Info &g : Table)
        if (g.writeCommand == command)
            return &g;
    return nullptr;
}

} // namespace SettingGroups
