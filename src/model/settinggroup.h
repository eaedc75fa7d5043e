#pragma once

#include <QtGlobal>

// The driver's setting groups, each read by one command and written by
// another. The value groups come first: their order indexes the payload
// positions of the driver values table.
enum class SettingGroup { Current, Voltage, SoftStart, Ntc, Transfer, Model };

namespace SettingGroups
{

constexpr int Count = 6;
// The groups that carry values of the driver values table (the model apart).
constexpr int ValueGroups = 5;

struct Info {
    SettingGroup group;
    const char *name;   // as a read names the groups it wrote back
    quint8 readCommand; // the command bytes of the driver's command set
    quint8 writeCommand;
    int readStep;  // the step of a read that reads the group
    int writeStep; // how a programming run names the step that writes it; 0: never
};

// One row per group, in the order a read names the groups it wrote back.
inline constexpr Info Table[Count] = {
    {SettingGroup::Current, "current", 19, 18, 9, 1},
    {SettingGroup::SoftStart, "softStart", 30, 32, 11, 8},
    {SettingGroup::Voltage, "voltage", 16, 15, 8, 3},
    {SettingGroup::Transfer, "transfer", 48, 49, 10, 4},
    {SettingGroup::Model, "model", 6, 8, 3, 0},
    {SettingGroup::Ntc, "ntc", 38, 40, 7, 2},
};

// The groups a programming run writes, in the order it writes them; a run
// leaves out those its driver's family or its program does not take.
inline constexpr SettingGroup WriteOrder[] = {SettingGroup::Current, SettingGroup::SoftStart,
                                              SettingGroup::Ntc, SettingGroup::Voltage,
                                              SettingGroup::Transfer};
constexpr int WriteOrderCount = int(sizeof WriteOrder / sizeof WriteOrder[0]);

constexpr const Info &info(SettingGroup g)
{
    int i = 0;
    while (Table[i].group != g)
        ++i;
    return Table[i];
}

// The group's bit in a set of groups (the record's corrections, the groups a
// read wrote back).
constexpr int bit(SettingGroup g)
{
    return 1 << int(g);
}

// The group a write command writes, or nullptr.
const Info *byWriteCommand(quint8 command);

} // namespace SettingGroups
