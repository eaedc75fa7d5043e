#pragma once

#include <QString>

// The family flags that depend on the model number, applied when the model
// has been read.
class ModelRules
{
public:
    struct Flags {
        bool hideNTC = true;
        bool isolatedDriver = false;
    };

    // Returns `current` with the rules of the family `morvaType` applied.
    static Flags apply(const QString &morvaType, const QString &modelNumber, Flags current);
};
