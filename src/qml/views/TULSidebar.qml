import QtQuick 2.9
import QtQuick.Controls 2.2
import QtQuick.Layouts 1.3
import "../components"
import "../style"
import "../js/driverdisplay.js" as DD

// The connected driver, the connection lamp and, in design mode, the
// operations. Texts follow `view` (what the last driver display produced),
// lamp and buttons follow `status` (the last status refresh); the operator's
// actions are reported by signals.
TULSideBarBackground {
    id: sidebar

    property var gui: null
    // the driver display's texts and row flags (DD.driverView)
    property var view: DD.initialView({ morvaType: "MV5", hideNTC: true })
    // the last status refresh (DD.statusRefresh plus the mode)
    property var status: ({ ledColor: Theme.lampIdleColor, title: "Connection to Driver",
                            driverButtonsEnabled: false, upgradeEnabled: false,
                            firmwareFieldEnabled: null, selectFirmwareEnabled: true,
                            prodMode: true })
    // leaving design mode holds the mode button until the next refresh
    property bool modeHeld: false

    readonly property int showNTC: view.showNTC
    readonly property int showTriac: view.showTriac
    readonly property int showXfer: view.showXfer
    readonly property int showUpdate: view.showUpdate
    readonly property string sideMorvaType: view.sideMorvaType
    readonly property string modelText: view.modelText
    readonly property string rawModelText: view.rawModelText
    readonly property string currentText: view.currentText
    readonly property string voltageCaption: view.voltageCaption
    readonly property string voltageText: view.voltageText
    readonly property bool minVoltVisible: view.minVoltVisible
    readonly property string minVoltText: view.minVoltText
    readonly property string barcodeText: view.barcodeText
    readonly property string factoryText: view.factoryText
    readonly property string dateCodeText: view.dateCodeText
    readonly property string hwRevText: view.hwRevText
    readonly property string fwRevText: view.fwRevText
    readonly property string xferText: view.xferText
    readonly property string triacText: view.triacText
    readonly property string ntcFunctionText: view.ntcFunctionText
    readonly property string ntcRelText: view.ntcRelText
    readonly property string ntcTopText: view.ntcTopText
    readonly property string ntcBotText: view.ntcBotText
    readonly property string ntcMinText: view.ntcMinText
    readonly property string hoursText: view.hoursText
    readonly property string powerCyclesText: view.powerCyclesText
    readonly property string temperatureEventsText: view.temperatureEventsText
    readonly property string lineTransientText: view.lineTransientText
    readonly property string messageText: view.messageText
    readonly property bool operationsVisible: !status.prodMode
    readonly property color sideBarCustomColor: Theme.themeColor

    property alias modifyButton: modifyButton
    property alias addButton: addButton
    property alias upgradeButton: upgradeButton
    property alias selectFirmwareButton: selectFirmwareButton
    property alias firmwareField: firmwareField
    property alias modeButton: modeButton
    property alias portButton: portButton
    property alias indicator: indicator

    signal editorRequested(int a)
    signal inputRequested()
    signal selectFirmwareRequested()
    signal upgradeRequested()
    signal modeButtonActivated()
    signal portButtonActivated()

    function openPopup(a) {
        editorRequested(a)
    }

    function openInput() {
        inputRequested()
    }

    function setMessage(text) {
        var v = DD.copyView(view)
        v.messageText = text
        view = v
    }

    // the controller's family as the sidebar starts
    Component.onCompleted: {
        if (gui !== null)
            view = DD.initialView({ morvaType: gui.morvaType, hideNTC: gui.hideNTC,
                                    xferAware: gui.xferAware, triacAware: gui.triacAware,
                                    hideDimmer: gui.hideDimmer })
    }

    onStatusChanged: {
        if (status.firmwareFieldEnabled !== null)
            firmwareField.enabled = status.firmwareFieldEnabled
    }

    width: 380

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 4
        spacing: 2

        // the details scroll when a family's rows outgrow the window; what
        // follows them stays in view
        Flickable {
            id: detailsView
            objectName: "sidebarDetails"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 60
            Layout.preferredHeight: details.implicitHeight
            Layout.maximumHeight: details.implicitHeight
            contentWidth: width
            contentHeight: details.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                id: detailsBar
                policy: detailsView.contentHeight > detailsView.height ? ScrollBar.AlwaysOn
                                                                       : ScrollBar.AlwaysOff
            }

            GroupBox {
                id: details
                title: "LED DRIVER DETAILS"
                width: detailsView.width - (detailsBar.policy === ScrollBar.AlwaysOn
                                            ? detailsBar.width : 0)
                font.bold: true
                padding: 4
                GridLayout {
                    columns: 2
                    columnSpacing: 8
                    rowSpacing: 1
                    anchors.fill: parent

                    // the value columns of both groups start at one place
                    TULLabel { text: "Model Number:"; Layout.minimumWidth: 180 }
                    TULSideBarText {
                        objectName: "sidebarModelValue"
                        text: sidebar.modelText
                        Layout.fillWidth: true
                    }
                    TULSideBarText { id: rawModel; text: sidebar.rawModelText; visible: false }
                    Item { visible: false }
                    TULLabel { text: "Operating Current:" }
                    TULSideBarText {
                        objectName: "sidebarCurrentValue"
                        text: sidebar.currentText
                        Layout.fillWidth: true
                    }
                    TULLabel { text: sidebar.voltageCaption }
                    TULSideBarText { text: sidebar.voltageText; Layout.fillWidth: true }
                    TULLabel { text: "Min Output Voltage:"; visible: sidebar.minVoltVisible }
                    TULSideBarText {
                        Layout.fillWidth: true
                        text: sidebar.minVoltText
                        visible: sidebar.minVoltVisible
                    }
                    TULLabel { text: "Bar Code:" }
                    TULSideBarText { text: sidebar.barcodeText; Layout.fillWidth: true }
                    TULLabel { text: "Factory:" }
                    TULSideBarText { text: sidebar.factoryText; Layout.fillWidth: true }
                    TULLabel { text: "Date Code:" }
                    TULSideBarText { text: sidebar.dateCodeText; Layout.fillWidth: true }
                    TULLabel { text: "Hardware Revision:" }
                    TULSideBarText { text: sidebar.hwRevText; Layout.fillWidth: true }
                    TULLabel { text: "Firmware Revision:" }
                    TULSideBarText { text: sidebar.fwRevText; Layout.fillWidth: true }
                    TULLabel { text: "0-10V Function:"; visible: sidebar.showXfer === 1 }
                    TULSideBarText {
                        Layout.fillWidth: true
                        text: sidebar.xferText
                        visible: sidebar.showXfer === 1
                    }
                    TULLabel { text: "TRIAC Function:"; visible: sidebar.showTriac === 1 }
                    TULSideBarText {
                        Layout.fillWidth: true
                        text: sidebar.triacText
                        visible: sidebar.showTriac === 1
                    }
                    TULLabel { text: "NTC Function:"; visible: sidebar.showNTC === 1 }
                    TULSideBarText {
                        Layout.fillWidth: true
                        text: sidebar.ntcFunctionText
                        visible: sidebar.showNTC === 1
                    }
                    TULLabel { text: "NTC Rel:"; visible: ntcValues.shown }
                    TULSideBarText {
                        Layout.fillWidth: true
                        text: sidebar.ntcRelText
                        visible: ntcValues.shown
                    }
                    TULLabel { text: "NTC Top:"; visible: ntcValues.shown }
                    TULSideBarText {
                        Layout.fillWidth: true
                        text: sidebar.ntcTopText
                        visible: ntcValues.shown
                    }
                    TULLabel { text: "NTC Bot:"; visible: ntcValues.shown }
                    TULSideBarText {
                        Layout.fillWidth: true
                        text: sidebar.ntcBotText
                        visible: ntcValues.shown
                    }
                    TULLabel { text: "NTC Min:"; visible: ntcValues.shown }
                    TULSideBarText {
                        Layout.fillWidth: true
                        text: sidebar.ntcMinText
                        visible: ntcValues.shown
                    }
                }
            }
        }

        QtObject {
            id: ntcValues
            readonly property bool shown: sidebar.showNTC === 1
                                          && sidebar.ntcFunctionText !== "Disabled"
        }

        GroupBox {
            title: "LED DRIVER RUNTIME AND STATISTICS"
            Layout.fillWidth: true
            font.bold: true
            padding: 4
            GridLayout {
                columns: 2
                columnSpacing: 8
                rowSpacing: 1
                anchors.fill: parent
                TULLabel { text: "Hours of Operation:"; Layout.minimumWidth: 180 }
                TULSideBarText { text: sidebar.hoursText; Layout.fillWidth: true }
                TULLabel { text: "AC Power Cycles:" }
                TULSideBarText {
                    objectName: "sidebarPowerCyclesValue"
                    text: sidebar.powerCyclesText
                    Layout.fillWidth: true
                }
                TULLabel { text: "Temperature Events:" }
                TULSideBarText {
                    Layout.fillWidth: true
                    text: sidebar.temperatureEventsText
                }
                TULLabel { text: "Line Transient Events:"; visible: sidebar.sideMorvaType === "MV1" }
                TULSideBarText {
                    Layout.fillWidth: true
                    text: sidebar.lineTransientText
                    visible: sidebar.sideMorvaType === "MV1"
                }
            }
        }

        GroupBox {
            title: "OPERATIONS"
            visible: sidebar.operationsVisible
            Layout.fillWidth: true
            font.bold: true
            padding: 4
            ColumnLayout {
                anchors.fill: parent
                spacing: 3
                TULButton {
                    id: modifyButton
                    objectName: "modifyButton"
                    text: "Modify Driver Program"
                    enabled: sidebar.status.driverButtonsEnabled
                    Layout.fillWidth: true
                    Layout.preferredHeight: 26
                    onActivated: {
                        sidebar.setMessage("")
                        if (sidebar.gui !== null)
                            sidebar.gui.allowedToEditEngParams = false
                        sidebar.openPopup(0)
                    }
                }
                TULButton {
                    id: addButton
                    objectName: "addButton"
                    text: "Add Connected Driver Program to Database"
                    enabled: sidebar.status.driverButtonsEnabled
                    Layout.fillWidth: true
                    Layout.preferredHeight: 26
                    onActivated: sidebar.openInput()
                }
                RowLayout {
                    visible: sidebar.showUpdate === 1
                    Layout.fillWidth: true
                    TULTextField {
                        id: firmwareField
                        text: "Firmware Filename ? "
                        readOnly: true
                        backgroundColor: Theme.panelColor
                        Layout.preferredWidth: 230
                    }
                    TULButton {
                        id: selectFirmwareButton
                        objectName: "selectFirmwareButton"
                        text: "Select Firmware"
                        enabled: sidebar.status.selectFirmwareEnabled
                        Layout.preferredWidth: 120
                        Layout.preferredHeight: 26
                        onActivated: sidebar.selectFirmwareRequested()
                    }
                }
                TULButton {
                    id: upgradeButton
                    objectName: "upgradeButton"
                    text: "Upgrade Unit Firmware"
                    enabled: sidebar.status.upgradeEnabled
                    visible: sidebar.showUpdate === 1
                    Layout.fillWidth: true
                    Layout.preferredHeight: 26
                    onActivated: sidebar.upgradeRequested()
                }
            }
        }

        Rectangle {
            objectName: "sidebarIndicatorBox"
            Layout.fillWidth: true
            implicitHeight: connectionBox.implicitHeight + 12
            color: "transparent"
            border.width: 1
            border.color: Theme.themeColor
            radius: Theme.radius
            ColumnLayout {
                id: connectionBox
                anchors.fill: parent
                anchors.margins: 6
                TULIndicator {
                    id: indicator
                    Layout.fillWidth: true
                    Layout.preferredHeight: implicitHeight
                    ledColor: sidebar.status.ledColor
                    title: sidebar.status.title
                }
                RowLayout {
                    Layout.topMargin: 4
                    TULButton {
                        id: portButton
                        objectName: "portButton"
                        text: "Select Port Manually"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 26
                            onActivated: sidebar.portButtonActivated()
                    }
                    TULButton {
                        id: modeButton
                        objectName: "sidebarModeButton"
                        text: sidebar.status.prodMode ? "Design Mode" : "Production Mode"
                        enabled: !sidebar.modeHeld
                        Layout.fillWidth: true
                        Layout.preferredHeight: 26
                            onActivated: sidebar.modeButtonActivated()
                    }
                }
            }
        }

        TULMainText {
            objectName: "sidebarMessage"
            text: sidebar.messageText
            Layout.fillWidth: true
            // a long path breaks too
            wrapMode: Text.Wrap
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
