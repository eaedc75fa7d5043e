import QtQuick 2.9
import QtQuick.Window 2.2
import QtQuick.Controls 2.2
import QtQuick.Layouts 1.3
import QtQuick.Dialogs 1.2
import QtGraphicalEffects 1.0
import NUVGUI 1.0
import TULPrinter 1.0
import "components"
import "views"
import "style"
import "js/driverdisplay.js" as DD

ApplicationWindow {
    id: window
    visible: true
    width: 1024
    height: 720
    title: "Vant Driver Configuration Tool - MV_2.0.7.002_CUST(20_02_21)"

    // cache of the last displayed driver, for the driver program editor
    property int hiLow: 0
    property real hiMaxV: 0
    property real loMaxV: 0
    property real oprVolt: 0
    property int hiMaxI: 0
    property int loMaxI: 0
    property int oprCurr: 0
    property int ntcFnVal: 0
    property int ntcRel: 0
    property int ntcBot: 0
    property int ntcTop: 0
    property int ntcMin: 0
    property real aFunct: 0
    property real aspMax: 0
    property real aspMin: 0
    property real ashoff: 0
    property real ashon: 0
    property real aoutMin: 0
    property real tFunct: 0
    property real tspMax: 0
    property real tspMin: 0
    property real tshoff: 0
    property real tshon: 0
    property real toutMin: 0
    property bool wideCurrent: false
    property bool hide1And10Perc: false

    property string lotID: "##"
    property string retryLotID: ""
    property string retrydT: ""
    property string retryv: ""
    property string retryt: ""
    property string retryc: ""
    property bool enableSideBar: true

    property bool prodMode: true
    property bool usePassword: false
    property bool savePassword: false
    property bool enterPW: false
    property bool passOK: true

    property string customColorString: Theme.themeColor
    property real logoHeight: 95
    property real logoWidth: 200
    property real logoRatio: 2
    property var exportData
    property string logfilepath: ""
    property string remoteConfigfilepath: ""
    // the configuration file last accepted in the lot panel's file dialog
    property url configFileUrl: ""

    NUVGUI {
        id: nuvGui
        // every verified driver of a lot gets its label
        onPrintLabel: tulPrinter.print(nuvGui.lotID, dT, v, t, c)
        onDisplayChanged: window.showDriver(record)
        onConstatusChanged: window.updateLed()
        onWideCurrentRangeChanged: window.wideCurrent = nuvGui.wideCurrentRange
        onBadRevAorBFound: window.hide1And10Perc = true
        onNoBadRevAorBFound: window.hide1And10Perc = false
        Component.onCompleted: window.startUp()
    }

    TULPrinter {
        id: tulPrinter
    }

    function startUp() {
        // a bare file name names an image among the resources; no name keeps the default
        var logoName = nuvGui.customerLogo.toString()
        if (logoName !== "") {
            logoProbe.source = Qt.resolvedUrl(logoName)
            logo.source = logoProbe.source
        } else {
            logoProbe.source = logo.source
        }

        header.customColor = "#000000"
        customColorString = nuvGui.customerColor
        try {
            header.customColor = customColorString
        } catch (e) {
            // an invalid colour text leaves the header black
        }
        customColorString = DD.themeColor(header.customColor, customColorString)
        header.customColor = customColorString
        sidebar.sideBarCustomColor = customColorString

        if (nuvGui.passWord("", false) !== "") {
            passOK = false
            usePassword = true
            savePassword = false
        }
    }

    function scaleLogo() {
        if (logoProbe.status !== Image.Ready || logoProbe.implicitHeight <= 0)
            return
        logoRatio = logoProbe.implicitHeight / 95
        logoHeight = 95
        logoWidth = logoProbe.implicitWidth / logoRatio
    }

    function showDriver(t) {
        showRecord(t, nuvGui.readingProgramming)
    }

    // `phase` is the controller's read phase at the time of the record
    function showRecord(t, phase) {
        if (phase === "READING") {
            sidebar.messageText = "Reading Driver"
            sidebar.modelText = "Reading Driver"
            updateLed()
            return
        }
        if (phase === "LOOKING") {
            sidebar.modelText = "Searching for Driver"
            sidebar.messageText = "Searching For Driver"
            updateLed()
            return
        }
        var cv = nuvGui.cvAware
        hiMaxV = DD.displayVolts(t.himaxVolt, cv)
        loMaxV = DD.displayVolts(t.lowmaxVolt, cv)
        oprVolt = DD.displayVolts(t.oprVolt, cv)

        sidebar.messageText = ""
        sidebar.rawModelText = t.modelNumber
        sidebar.modelText = t.displayModel
        sidebar.currentText = DD.currentText(t.oprCurr)
        sidebar.barcodeText = t.barcode
        sidebar.fwRevText = t.frmVersion
        sidebar.hoursText = DD.hoursText(t.strRT)
        sidebar.dateCodeText = DD.dateCodeText(t.mfgCodeWeek, t.mfgCodeYear)
        sidebar.hwRevText = t.pcbRev
        sidebar.factoryText = t.factory

        sidebar.temperatureEventsText = DD.temperatureEvents(t.thermalFault, t.transientFault)
        sidebar.lineTransientText = DD.lineTransientEvents(t.transientFault, t.powerFail)
        sidebar.powerCyclesText = t.powerFail

        var ntc = DD.ntcValueTexts(t.ntcBot, t.ntcTop, t.ntcRel, t.ntcMin)
        sidebar.ntcBotText = ntc.bot
        sidebar.ntcTopText = ntc.top
        sidebar.ntcRelText = ntc.rel
        sidebar.ntcMinText = ntc.min
        sidebar.ntcFunctionText = DD.ntcFunctionText(t.ntcFunc, t.oprCurr)
        sidebar.showNTC = DD.showNtc(nuvGui.hideNTC, t.oprCurr)
        sidebar.showXfer = DD.showXfer(nuvGui.xferAware, nuvGui.hideDimmer)
        sidebar.showTriac = DD.showTriac(nuvGui.triacAware, nuvGui.hideDimmer)

        hiMaxI = t.himaxCurr
        loMaxI = t.lowmaxCurr
        oprCurr = t.oprCurr
        hiLow = t.range
        ntcFnVal = t.ntcFunc
        ntcRel = t.ntcRel
        ntcBot = t.ntcBot
        ntcTop = t.ntcTop
        ntcMin = t.ntcMin

        sidebar.sideMorvaType = nuvGui.morvaType
        var volts = DD.voltageTexts(nuvGui.morvaType, cv,
                                    { hiMaxV: hiMaxV, loMaxV: loMaxV, oprVolt: oprVolt },
                                    t.oprVolt, t.range)
        if (volts.caption !== "")
            sidebar.voltageCaption = volts.caption
        sidebar.voltageText = volts.value
        sidebar.minVoltVisible = volts.minVoltVisible
        sidebar.minVoltText = volts.minVoltText
        sidebar.showUpdate = volts.showUpdate

        var cache = { oprCurr: oprCurr, hiMaxI: hiMaxI, loMaxI: loMaxI, hiLow: hiLow }
        var a = DD.analogEditorValues(t, cache)
        aFunct = a.aFunct
        aoutMin = a.aoutMin
        aspMin = a.aspMin
        aspMax = a.aspMax
        ashoff = a.ashoff
        ashon = a.ashon
        var tr = DD.triacEditorValues(t, cache, t.frmVersion)
        tFunct = tr.tFunct
        toutMin = tr.toutMin
        tspMin = tr.tspMin
        tspMax = tr.tspMax
        tshoff = tr.tshoff
        tshon = tr.tshon

        sidebar.xferText = DD.analogFunctionText(t.xferAnalogFunctionNum, a)
        sidebar.triacText = DD.triacFunctionText(t, toutMin)

        if (phase === "PROGRAMMING")
            sidebar.messageText = "Programming Driver"
        updateLed()
    }

    function updateLed() {
        refreshStatus(nuvGui.constatus, nuvGui.readingProgramming)
    }

    function refreshStatus(constatus, phase) {
        sidebar.modeButton.enabled = true
        sidebar.addButton.enabled = false
        sidebar.modifyButton.enabled = false
        sidebar.upgradeButton.enabled = false
        sidebar.selectFirmwareButton.enabled = enableSideBar

        var s = DD.statusRefresh(constatus, nuvGui.portConnected, phase, enableSideBar,
                                 sidebar.firmwareField.text)
        sidebar.indicator.ledColor = s.ledColor
        sidebar.indicator.title = s.title
        sidebar.addButton.enabled = s.driverButtonsEnabled
        sidebar.modifyButton.enabled = s.driverButtonsEnabled
        if (s.firmwareFieldEnabled !== null)
            sidebar.firmwareField.enabled = s.firmwareFieldEnabled
        sidebar.upgradeButton.enabled = s.upgradeEnabled
        if (s.watchdogRunning)
            timeOut.start()
        else
            timeOut.stop()
        applyMode()
    }

    function applyMode() {
        sidebar.operationsVisible = !prodMode
        sidebar.modeButton.text = prodMode ? "Design Mode" : "Production Mode"
    }

    // a read that stalls shows the driver as not connected
    Timer {
        id: timeOut
        objectName: "readWatchdog"
        interval: 3000
        repeat: false
        onTriggered: nuvGui.constatus = 1
    }

    Image {
        id: logoProbe
        objectName: "logoProbe"
        visible: false
        // decoded at the header's height, never at the file's own size
        sourceSize.height: 95
        onStatusChanged: window.scaleLogo()
    }

    Item {
        id: content
        anchors.fill: parent
        focus: false
        layer.enabled: productionDialog.visible
        layer.effect: GaussianBlur {
            radius: 4
            samples: 32
        }

        TULHeaderBackground {
            id: header
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 100
            Image {
                id: logo
                objectName: "logo"
                source: "NUVLogoNew.png"
                sourceSize.height: 95
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                height: window.logoHeight
                width: window.logoWidth
                fillMode: Image.PreserveAspectFit
            }
        }

        TULSidebar {
            id: sidebar
            objectName: "sidebar"
            gui: nuvGui
            anchors.left: parent.left
            anchors.top: header.bottom
            anchors.bottom: parent.bottom
            onModeButtonActivated: {
                if (!window.prodMode) {
                    // leaving design mode needs no password
                    window.prodMode = true
                    sidebar.modeButton.enabled = false
                } else {
                    productionDialog.open()
                }
            }
            onPortButtonActivated: {
                if (!nuvGui.manPortSelection) {
                    nuvGui.manPortSelection = true
                    portsDialog.prdn = false
                    portCombo.model = nuvGui.ports
                    portsDialog.open()
                } else {
                    nuvGui.manPortSelection = false
                    sidebar.portButton.text = "Select Port Manually"
                }
            }
            onSelectFirmwareRequested: firmwareDialog.open()
            onUpgradeRequested: {
                if (DD.validFirmwareName(sidebar.firmwareField.text))
                    nuvGui.updateUnitFirmware(nuvGui.upgradeFile)
                else
                    sidebar.firmwareField.text = "Firmware Filename ? "
            }
            onInputRequested: window.openDescriptionDialog()
        }

        // the lot programming panel takes this place
        TULMainBackground {
            id: lotPanelArea
            anchors.left: sidebar.right
            anchors.right: parent.right
            anchors.top: header.bottom
            anchors.bottom: parent.bottom
        }
    }

    function openDescriptionDialog() {
        var component = Qt.createComponent("dialogs/InputDialog.qml")
        if (component.status !== Component.Ready) {
            console.log("InputDialog:", component.errorString())
            return
        }
        var dlg = component.createObject(window, { inputDialogColor: customColorString })
        dlg.visibleChanged.connect(function () {
            if (dlg.visible)
                return
            if (!dlg.cancel) {
                nuvGui.importingConfig = false
                nuvGui.description = dlg.returnValue
                nuvGui.towrite = true
                nuvGui.paramFile = window.configFileUrl
                sidebar.messageText = "Driver Config Added to Database"
            }
            dlg.destroy()
        })
        dlg.show()
        dlg.inputString.forceActiveFocus()
    }

    FileDialog {
        id: firmwareDialog
        title: "Select Firmware"
        selectExisting: true
        nameFilters: ["HEX Files (*.hex)"]
        onAccepted: {
            sidebar.firmwareField.text = firmwareDialog.fileUrl.toString()
            nuvGui.upgradeFile = firmwareDialog.fileUrl
        }
    }

    Popup {
        id: portsDialog
        // true while choosing the label printer's port
        property bool prdn: false
        signal printerPortChosen(string name)

        modal: true
        x: (window.width - width) / 2
        y: (window.height - height) / 2
        closePolicy: Popup.CloseOnEscape
        background: Rectangle {
            color: Theme.panelColor
            border.width: 2
            border.color: window.customColorString
            radius: Theme.radius
        }
        ColumnLayout {
            spacing: 8
            TULMainText {
                text: "Available serial Ports in the Machine..."
                color: window.customColorString
            }
            RowLayout {
                TULLabel {
                    text: "Select Serial Port:"
                }
                TULComboBox {
                    id: portCombo
                    comboBoxColor: window.customColorString
                    Layout.preferredWidth: 160
                }
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                TULButton {
                    text: "Apply"
                    tulButtonColor: window.customColorString
                    onActivated: {
                        if (portsDialog.prdn) {
                            portsDialog.printerPortChosen(portCombo.currentText)
                        } else {
                            nuvGui.lastKnownPort = portCombo.currentText
                            sidebar.portButton.text = "Select Port Automatically"
                        }
                        portsDialog.close()
                    }
                }
                TULButton {
                    text: "Abort"
                    tulButtonColor: window.customColorString
                    onActivated: {
                        if (!portsDialog.prdn) {
                            nuvGui.manPortSelection = false
                            sidebar.portButton.text = "Select Port Manually"
                        }
                        portsDialog.close()
                    }
                }
            }
        }
    }

    Popup {
        id: productionDialog
        objectName: "productionDialog"
        property int units: 2

        modal: true
        focus: true
        clip: true
        closePolicy: Popup.CloseOnEscape
        x: (window.width - width) / 2
        y: (window.height - height) / 2
        height: DD.modeDialogHeight(prodButton.height, units)
        background: Rectangle {
            color: Theme.panelColor
            border.width: 2
            border.color: window.customColorString
            radius: Theme.radius
        }

        function checkPassword() {
            // clearing the field on the way out is no attempt
            if (!window.enterPW && !window.savePassword)
                return
            var ok = DD.passwordMatches(nuvGui.makeHash(pwField.text), nuvGui.passWord("", false))
            window.passOK = ok
            designButton.enabled = ok
        }

        onOpened: units = DD.modeDialogOpeningUnits(window.usePassword)
        onClosed: {
            window.enterPW = false
            window.savePassword = false
            prodButton.enabled = true
            designButton.enabled = true
            if (window.usePassword)
                window.passOK = false
            pwField.text = ""
            confirmField.text = ""
            window.updateLed()
        }

        GridLayout {
            columns: 3
            rowSpacing: prodButton.height * 0.5
            columnSpacing: 8

            TULButton {
                id: prodButton
                Layout.row: 0
                Layout.column: 0
                text: "Production Mode"
                Layout.preferredWidth: 160
                tulButtonColor: window.customColorString
                onActivated: {
                    window.prodMode = true
                    productionDialog.close()
                }
            }
            TULButton {
                id: designButton
                Layout.row: 0
                Layout.column: 1
                objectName: "designModeButton"
                text: "Design Mode"
                Layout.preferredWidth: 160
                tulButtonColor: window.customColorString
                onActivated: {
                    if (window.passOK) {
                        window.prodMode = false
                        productionDialog.close()
                    } else {
                        window.enterPW = true
                        productionDialog.units = 2
                        designButton.enabled = false
                        pwField.forceActiveFocus()
                    }
                }
            }
            TULButton {
                objectName: "createPasswordButton"
                Layout.row: 0
                Layout.column: 2
                text: "Create Password"
                Layout.preferredWidth: 160
                visible: !window.usePassword && !window.savePassword
                tulButtonColor: window.customColorString
                onActivated: {
                    productionDialog.units = 3
                    window.savePassword = true
                    prodButton.enabled = false
                    designButton.enabled = false
                    pwField.forceActiveFocus()
                }
            }

            TULTextField {
                id: pwField
                Layout.row: 1
                Layout.column: 0
                objectName: "passwordField"
                Layout.preferredWidth: 160
                visible: window.enterPW || window.savePassword
                enabled: window.usePassword || window.savePassword
                echoMode: TextInput.Password
                placeholderText: "Enter Password"
                onTextChanged: productionDialog.checkPassword()
                Keys.onReturnPressed: {
                    if (designButton.enabled)
                        designButton.activated()
                }
                Keys.onEscapePressed: {
                    window.savePassword = false
                    productionDialog.close()
                }
            }
            TULCheckBox {
                objectName: "passwordMark1"
                Layout.row: 1
                Layout.column: 1
                visible: window.savePassword && marks.on
                clickable: false
                checkMarkTextColor: Theme.checkMarkOkColor
            }
            TULButton {
                objectName: "resetPasswordButton"
                Layout.row: 1
                Layout.column: 2
                text: "Reset Password"
                Layout.preferredWidth: 160
                visible: window.usePassword && pwField.visible
                enabled: window.passOK
                tulButtonColor: window.customColorString
                onActivated: {
                    pwField.text = ""
                    window.usePassword = false
                    window.savePassword = false
                    window.passOK = true
                    nuvGui.passWord("", true)
                    designButton.enabled = true
                    productionDialog.units = 2
                }
            }

            TULTextField {
                id: confirmField
                Layout.row: 2
                Layout.column: 0
                objectName: "confirmField"
                Layout.preferredWidth: 160
                visible: window.savePassword
                echoMode: TextInput.Password
                placeholderText: "Confirm Password"
            }
            TULCheckBox {
                objectName: "passwordMark2"
                Layout.row: 2
                Layout.column: 1
                visible: window.savePassword && marks.on
                clickable: false
                checkMarkTextColor: Theme.checkMarkOkColor
            }
            TULButton {
                objectName: "savePasswordButton"
                Layout.row: 2
                Layout.column: 2
                text: "Save Password"
                Layout.preferredWidth: 160
                visible: window.savePassword
                enabled: marks.on
                tulButtonColor: window.customColorString
                onActivated: {
                    if (pwField.text === "" || pwField.text !== confirmField.text)
                        return
                    nuvGui.passWord(pwField.text, true)
                    window.usePassword = true
                    window.savePassword = false
                    window.enterPW = false
                    window.passOK = false
                    prodButton.enabled = true
                    designButton.enabled = true
                    pwField.text = ""
                    confirmField.text = ""
                    productionDialog.units = 1
                }
            }
        }

        QtObject {
            id: marks
            readonly property bool on: DD.passwordCheckMarksOn(pwField.text, confirmField.text)
        }
    }

    // the operator starts in production mode with the mode dialog open
    Component.onCompleted: {
        applyMode()
        productionDialog.open()
    }
}
