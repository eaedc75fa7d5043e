import QtQuick 2.9
import QtQuick.Window 2.2
import QtQuick.Controls 1.4 as C1
import QtQuick.Controls 2.2
import QtQuick.Layouts 1.3
import "../components"
import "../style"
import "../js/lotpanel.js" as LP

// The configuration selection window: a model, one of its stored
// configurations, and the lot to program with it. The opener acts when it
// closes (`finished`) and then destroys it.
Window {
    id: dlg
    objectName: "stockConfigDialog"

    property int indx: 0
    property int selRow: -1
    property string lotID: ""
    property int quantity: 0
    property int satellite: 0
    property color configDialogColor: Theme.themeColor
    property var rows: []
    property var models: []
    // delete and rename offered
    property bool editable: false
    property var gui: null
    property var dialogs: null

    signal modelChanged()
    signal rowClicked()
    signal delClicked()
    signal configClicked()
    signal renameClicked()
    signal exportSingleClicked()
    signal finished()

    property bool done: false

    width: 620
    height: 640
    title: "Configuration Selection"
    color: Theme.panelColor
    flags: Qt.Dialog
    modality: Qt.ApplicationModal

    onVisibleChanged: {
        if (!visible && !done) {
            done = true
            finished()
        }
    }

    // Loads the table: with several models the list steps through its first
    // entries, then settles on the connected driver's model when listed.
    function loadModels(position) {
        if (models.length > 1) {
            modelList.currentIndex = 0
            modelList.currentIndex = 1
            modelList.currentIndex = 0
            if (position >= 0)
                modelList.currentIndex = position
        }
    }

    function selectModel(index) {
        indx = index
        modelChanged()
    }

    // After a delete or rename: the model list may have lost the model, and
    // reading it selects the first model in the controller, so the chosen
    // model's configurations are fetched again afterwards.
    function reloadAfterEdit() {
        var name = models[indx]
        var fresh = gui.models
        var i = LP.modelIndex(fresh, name)
        if (fresh.length !== models.length)
            models = fresh
        if (i >= 0) {
            modelList.currentIndex = i
            indx = i
            gui.updateJSON(i)
            rows = gui.jsonstring
        } else {
            modelList.currentIndex = 0
            selectModel(0)
        }
        selRow = -1
        table.selection.clear()
    }

    onModelChanged: {
        gui.updateJSON(indx)
        rows = gui.jsonstring
        selRow = -1
        table.selection.clear()
    }

    onDelClicked: {
        if (selRow < 0)
            return
        // the row asked about is the one deleted, whatever is selected meanwhile
        var index = selRow
        var model = models[indx]
        var before = rows
        dialogs.confirm("Do you really want to delete?", "Do you really want to delete?",
                        function (yes) {
            if (!yes)
                return
            dlg.gui.updateJSON(model, LP.withoutRow(before, index))
            dlg.reloadAfterEdit()
        })
    }

    // the description window is modal: not from inside the click that asked
    onRenameClicked: dialogs.later(askNewName)

    function askNewName() {
        if (selRow < 0)
            return
        var component = Qt.createComponent("InputDialog.qml")
        if (component.status !== Component.Ready) {
            console.warn("InputDialog:", component.errorString())
            return
        }
        var index = selRow
        var input = component.createObject(dlg, {
            x: dlg.x + (dlg.width - 400) / 2,
            y: dlg.y + (dlg.height - 100) / 2
        })
        input.inputString.text = rows[index].desCription
        input.visibleChanged.connect(function () {
            if (input.visible)
                return
            if (!input.cancel) {
                dlg.gui.updateJSON(dlg.models[dlg.indx],
                                   LP.renamedRows(dlg.rows, index, input.returnValue))
                dlg.reloadAfterEdit()
            }
            input.destroy()
        })
        input.show()
        input.requestActivate()
        input.inputString.forceActiveFocus()
    }

    // Starts the lot when the configuration and quantity allow it; otherwise
    // says why and puts the cursor where the missing entry goes.
    function startLot() {
        var q = LP.parseQuantity(qtyField.text)
        if (dlg.selRow < 0) {
            lotMessage.text = "Select a configuration for the lot."
            table.forceActiveFocus()
            return
        }
        if (!q.ok) {
            lotMessage.text = q.message
            qtyField.forceActiveFocus()
            return
        }
        dlg.satellite = 0
        dlg.lotID = lotIdField.text
        dlg.quantity = q.value
        dlg.close()
    }

    function cancelLot() {
        dlg.lotID = ""
        dlg.quantity = 0
        dlg.satellite = 0
        dlg.close()
    }

    // a barcode scanner ends with Return: the lot starts from the keyboard
    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: dlg.startLot()
    }
    Shortcut {
        sequence: "Escape"
        onActivated: dlg.cancelLot()
    }

    onExportSingleClicked: {
        // nothing selected, nothing to write
        if (selRow < 0)
            return
        var row = rows[selRow]
        dialogs.saveFile("Export Selection", "", "NUV Driver Config Files(*.ecfg)",
                         function (url) {
            if (url !== "")
                dlg.gui.exportSelConfig(row, url)
        })
    }

    Component {
        id: columnComponent
        C1.TableViewColumn {}
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 6

        GroupBox {
            title: "MODEL NUMBER"
            font.bold: true
            Layout.fillWidth: true
            padding: 4
            topPadding: 18
            RowLayout {
                anchors.fill: parent
                TULLabel { text: "Select Model To Configure :" }
                TULComboBox {
                    id: modelList
                    objectName: "modelList"
                    model: dlg.models
                    Layout.preferredWidth: 260
                    onActivated: dlg.selectModel(index)
                    onCurrentIndexChanged: dlg.selectModel(currentIndex)
                }
            }
        }

        GroupBox {
            title: "AVAILABLE CONFIGURATIONS"
            font.bold: true
            Layout.fillWidth: true
            Layout.fillHeight: true
            padding: 4
            topPadding: 18
            ColumnLayout {
                anchors.fill: parent
                C1.TableView {
                    id: table
                    objectName: "configTable"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    model: dlg.rows.length
                    onClicked: {
                        dlg.selRow = row
                        dlg.rowClicked()
                        // the scanner types where the lot's name goes
                        if (lotIdField.text === "")
                            lotIdField.forceActiveFocus()
                    }
                    onDoubleClicked: {
                        dlg.selRow = row
                        dlg.renameClicked()
                    }
                    headerDelegate: Rectangle {
                        implicitHeight: 34
                        color: Theme.panelColor
                        border.color: Theme.disabledColor
                        Text {
                            anchors.fill: parent
                            anchors.margins: 2
                            text: styleData.value
                            font.family: Theme.fontFamily
                            font.bold: true
                            font.pixelSize: 11
                            color: Theme.themeColor
                            verticalAlignment: Text.AlignVCenter
                            horizontalAlignment: Text.AlignHCenter
                        }
                    }
                    rowDelegate: Rectangle {
                        height: 22
                        color: LP.rowColor(styleData.row === dlg.selRow, styleData.alternate)
                    }
                    itemDelegate: Text {
                        id: cell
                        objectName: styleData.role === "desCription" ? "descriptionCell" : ""
                        text: LP.cellText(dlg.rows, styleData.row, styleData.role)
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        font.bold: styleData.row === dlg.selRow
                        color: styleData.row === dlg.selRow ? "white" : Theme.labelColor
                        verticalAlignment: Text.AlignVCenter
                        leftPadding: 4
                        elide: Text.ElideRight
                        // a cut text is shown whole under the pointer
                        ToolTip.visible: cell.truncated && cellHover.containsMouse
                        ToolTip.text: cell.text
                        ToolTip.delay: 400
                        MouseArea {
                            id: cellHover
                            anchors.fill: parent
                            acceptedButtons: Qt.NoButton
                            hoverEnabled: true
                        }
                    }
                    // the selected row's bold text, the widest a cell shows
                    FontMetrics {
                        id: cellMetrics
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        font.bold: true
                    }
                    Component.onCompleted: {
                        for (var i = 0; i < LP.configColumns.length; ++i) {
                            var c = LP.configColumns[i]
                            addColumn(columnComponent.createObject(table, {
                                role: c.role, title: c.title, visible: c.shown, width: 110
                            }))
                        }
                        // fit the columns, never narrower than their headings
                        resizeColumnsToContents()
                        for (var j = 0; j < columnCount; ++j) {
                            var col = getColumn(j)
                            col.width = Math.max(col.width, LP.headingWidth(col.title))
                        }
                        // the description follows the model's configurations
                        var description = getColumn(0)
                        var heading = LP.headingWidth(description.title)
                        description.width = Qt.binding(function () {
                            return LP.descriptionColumnWidth(dlg.rows, function (t) {
                                return cellMetrics.advanceWidth(t)
                            }, heading, 300)
                        })
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    TULButton {
                        objectName: "deleteSelectionButton"
                        text: "Delete Selection"
                        visible: dlg.editable
                        Layout.preferredHeight: 26
                        onActivated: dlg.delClicked()
                    }
                    TULButton {
                        objectName: "renameSelectionButton"
                        text: "Rename Selection"
                        visible: dlg.editable
                        Layout.preferredHeight: 26
                        onActivated: dlg.renameClicked()
                    }
                    TULButton {
                        objectName: "programSelectionButton"
                        text: "Program with Selection"
                        Layout.preferredHeight: 26
                        onActivated: {
                            if (dlg.selRow >= 0)
                                dlg.configClicked()
                        }
                    }
                    TULButton {
                        objectName: "exportSelectionButton"
                        text: "Export Selection"
                        Layout.preferredHeight: 26
                        onActivated: dlg.exportSingleClicked()
                    }
                }
            }
        }

        GroupBox {
            title: "LOT INFORMATION"
            font.bold: true
            Layout.fillWidth: true
            padding: 4
            topPadding: 18
            GridLayout {
                anchors.fill: parent
                columns: 3
                TULLabel { text: "Lot ID/Name:" }
                TULTextField {
                    id: lotIdField
                    objectName: "lotIdField"
                    Layout.preferredWidth: 200
                    // the quantity, not the button beside: a scanner tabs on at once
                    KeyNavigation.tab: qtyField
                }
                TULButton {
                    objectName: "startLotProgrammingButton"
                    text: "Start Lot Programming"
                    Layout.preferredWidth: 200
                    Layout.preferredHeight: 26
                    onActivated: dlg.startLot()
                }
                TULLabel { text: "Lot Quantity:" }
                TULTextField {
                    id: qtyField
                    objectName: "lotQtyField"
                    Layout.preferredWidth: 200
                    KeyNavigation.backtab: lotIdField
                }
                TULButton {
                    objectName: "cancelSelectionButton"
                    text: "  Cancel  "
                    Layout.preferredWidth: 200
                    Layout.preferredHeight: 26
                    onActivated: dlg.cancelLot()
                }
                TULMainText {
                    id: lotMessage
                    objectName: "lotMessage"
                    Layout.columnSpan: 3
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                }
            }
        }
    }
}
