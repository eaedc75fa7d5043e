#include "writeplan.h"

#include "configtext.h"
#include "driverparameters.h"
#include "drivervalues.h"

#include <QJsonObject>

using DriverValues::Origin;

WritePlan::Plan WritePlan::plan(const QJsonObject &configuration, const DriverParameters &driver,
                                const DriverFamily &family, const Choice &choice)
{
    // every value is set below; the driver's stand in only for clarity
    WriteValues w;
    w.takeAll(driver);
    // operating current, range, NTC and transfer values always come from the configuration
    ConfigText::takeValues(configuration, w, Origin::Setting);
    if (choice.engineeringValues) {
        ConfigText::takeValues(configuration, w, Origin::Voltage);
        ConfigText::takeValues(configuration, w, Origin::Engineering);
    } else if (family.cvAware) {
        // a constant-voltage driver takes its output voltages from the configuration
        ConfigText::takeValues(configuration, w, Origin::Voltage);
    }
    Plan p = plan(w, driver, family, choice);
    p.corrected = corrected(configuration, p.values, family);
    return p;
}

WritePlan::Plan WritePlan::plan(const WriteValues &standing, const DriverParameters &driver,
                                const DriverFamily &family, const Choice &choice)
{
    Plan p;
    WriteValues &w = p.values;
    w = standing;
    if (!choice.engineeringValues) {
        // the driver keeps its engineering values, and its low-range maximum
        // unless it is a constant-voltage one
        w.takeEngineeringValues(driver);
        if (!family.cvAware)
            w.confLowMaxVolt = driver.lowmaxVolt();
    }
    if (family.cvAware) {
        // never above the high-range maximum, the low-range one never above the output
        if (w.confOprVolt > w.himaxVolt)
            w.confOprVolt = w.himaxVolt;
        if (w.confLowMaxVolt > w.confOprVolt)
            w.confLowMaxVolt = w.confOprVolt;
    } else {
        // a constant-current driver's voltage is the maximum of its range
        w.confOprVolt = w.confRange < 2 ? w.confLowMaxVolt : w.himaxVolt;
    }
    // The soft-start group carries the range and the minimum output as well,
    // and a driver may keep its own copy of them there: the editor's program
    // writes it too, with the driver's engineering values as read.
    p.withSoftStart = choice.softStartWrong || choice.engineeringValues || choice.editorProgram;
    return p;
}

QStringList WritePlan::corrected(const QJsonObject &configuration, const WriteValues &written,
                                 const DriverFamily &family)
{
    WriteValues asked = written;
    ConfigText::takeValues(configuration, asked, Origin::Setting);
    if (family.cvAware)
        ConfigText::takeValues(configuration, asked, Origin::Voltage);
    QStringList out;
    for (int i = 0; i < DriverValues::Count; ++i) {
        const DriverValues::Value &v = DriverValues::at(i);
        if (v.written(asked) != v.written(written))
            out << QLatin1String(v.name);
    }
    return out;
}
