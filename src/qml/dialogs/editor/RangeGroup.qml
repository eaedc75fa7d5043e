import QtQuick 2.9
import QtQuick.Controls 1.4 as C1
import QtQuick.Controls 2.2
import QtQuick.Layouts 1.3
import "../../components"

// The MV1's output range: high or low.
GroupBox {
    id: group

    // 2 high, 1 low
    property int range: 1
    property string highText: ""
    property string lowText: ""

    signal chosen(int range)

    title: "RANGE"
    font.bold: true
    padding: 4

    // a click checks a radio button itself, so these follow by hand
    function showRange() {
        highRadio.checked = range > 1
        lowRadio.checked = range === 1
    }
    onRangeChanged: showRange()
    Component.onCompleted: showRange()

    ColumnLayout {
        C1.ExclusiveGroup {
            id: rangeGroup
        }
        TULRadioButton {
            id: highRadio
            objectName: "highRange"
            text: group.highText
            exclusiveGroup: rangeGroup
            onCheckedChanged: {
                if (checked && group.range !== 2)
                    group.chosen(2)
            }
        }
        TULRadioButton {
            id: lowRadio
            objectName: "lowRange"
            text: group.lowText
            exclusiveGroup: rangeGroup
            onCheckedChanged: {
                if (checked && group.range !== 1)
                    group.chosen(1)
            }
        }
    }
}
