import QtQuick 2.9
import QtQuick.Controls 2.2
import QtQuick.Layouts 1.3
import "../../components"
import "../../style"
import "../../js/trimlogic.js" as TL

// The operating current within the range, and why it is refused.
GroupBox {
    id: group

    property string caption: ""
    property int maximum: 0
    property bool ok: true
    property string message: ""
    // the operator's entry
    property alias current: currentSpin.value

    title: "PROGRAM CURRENT"
    font.bold: true
    padding: 4

    GridLayout {
        columns: 2
        rowSpacing: 4
        TULLabel {
            text: "Range:"
        }
        TULMainText {
            objectName: "rangeCaption"
            text: group.caption
            color: Theme.themeColor
        }
        TULLabel {
            text: "Operating Current (mA):  "
        }
        TULSpinBox {
            id: currentSpin
            objectName: "currentSpin"
            minimumValue: 0
            maximumValue: group.maximum
            stepSize: 1
            decimals: 0
            tulSpinBoxColor: Theme.themeColor
        }
        TULMainText {
            objectName: "currentMessage"
            Layout.columnSpan: 2
            text: group.message
            color: group.ok ? "transparent" : TL.colors.message
        }
    }
}
