import QtQuick 2.14
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "../style"
import "../js/trimlogic.js" as TL

// The field clamps what is typed or pasted instead of dropping keys the
// bounds would refuse: the value follows every edit, clamped, and the text
// shows the clamped value when the entry ends (Return or focus leaving).
SpinBox {
    id: spin
    property color tulSpinBoxColor: Theme.themeColor

    // the spin box's own text field, and the validator that formats its value
    property Item field: null
    property QtObject formatter: null

    function takeEntry() {
        var e = TL.spinEntry(field.text, prefix, suffix, minimumValue, maximumValue, decimals)
        if (!e.ok || e.value === value)
            return
        var typed = field.text
        var at = field.cursorPosition
        // the spin box rewrites its field from the new value; the operator's
        // text stays until the entry ends
        value = e.value
        field.text = typed
        field.cursorPosition = at
    }

    function endEntry() {
        if (field.text !== formatter.text)
            field.text = formatter.text
    }

    implicitWidth: 100
    implicitHeight: 24
    style: SpinBoxStyle {
        textColor: spin.tulSpinBoxColor
        font.family: Theme.fontFamily
        font.bold: true
        font.pixelSize: Theme.fontSize
        background: Rectangle {
            implicitWidth: 100
            implicitHeight: 24
            radius: Theme.radius
            color: Theme.buttonFaceColor
            border.width: Theme.borderWidth
            border.color: spin.tulSpinBoxColor
        }
    }

    RegularExpressionValidator {
        id: entryFilter
        regularExpression: new RegExp(TL.spinEntryPattern(spin.prefix, spin.suffix,
                                                          spin.decimals))
    }

    Connections {
        target: spin.field
        function onTextEdited() {
            spin.takeEntry()
        }
        function onActiveFocusChanged() {
            if (!spin.field.activeFocus)
                spin.endEntry()
        }
    }

    Component.onCompleted: {
        for (var i = 0; i < children.length; ++i) {
            var c = children[i]
            if (c.validator !== undefined && c.selectValue !== undefined) {
                formatter = c.validator
                c.validator = entryFilter
                field = c
                break
            }
        }
    }
}
