import QtQuick 2.9
import QtQml 2.2
import QtQuick.Window 2.2
import QtQuick.Controls 2.2
import QtQuick.Layouts 1.3
import QtGraphicalEffects 1.0
import NUVGUI 1.0
import TULPrinter 1.0
import "components"
import "views"
import "dialogs"
import "style"
import "js/driverdisplay.js" as DD
import "js/trimlogic.js" as TL
import "js/lotpanel.js" as LP
import "js/fixturerows.js" as FR
import "js/gangnotes.js" as GN

ApplicationWindow {
    id: window
    visible: true
    width: 1024
    height: 720
    minimumWidth: 1024
    minimumHeight: 640
    title: "Vant Driver Configuration Tool - MV_2.0.7.002_CUST(20_02_21)"

    // the last displayed driver's program, and its range maxima, for the program editor
    property var driverProgram: TL.emptyProgram()
    property var driverRatings: ({ hiMaxV: 0, loMaxV: 0, hiMaxI: 0, loMaxI: 0 })
    property bool wideCurrent: false
    // a board that cannot hold the 1 % and 10 % curves
    property bool shortCurveList: false
    // the same, each fixture's as its controller last told
    property var fixtureShortCurves: []

    property string lotID: "##"
    property string retryLotID: ""
    property string retrydT: ""
    property string retryv: ""
    property string retryt: ""
    property string retryc: ""
    // a running lot holds the sidebar
    property bool enableSideBar: stockConfigView.sidebarEnabled

    property bool prodMode: true
    property bool usePassword: false
    property bool savePassword: false
    property bool enterPW: false
    property bool passOK: true

    property string customColorString: Theme.themeColor
    property real logoHeight: 95
    property real logoWidth: 200
    property real logoRatio: 2
    property string logfilepath: ""
    property string remoteConfigfilepath: ""
    // the label under way is a reprint
    property bool reprinting: false
    // several fixtures running one lot, set by the program; null with one
    property QtObject fixtureGang: null
    // the fixture whose driver the sidebar shows; the controller shows it too,
    // so the sidebar, the editor, the upgrade and "Add Connected Driver" act on it
    property int shownFixture: 0
    readonly property QtObject shownGui: nuvGui
    // every fixture's events for the notification box (GN)
    property var gangNotes: GN.empty()

    onFixtureGangChanged: {
        shownFixture = 0
        gangNotes = GN.empty()
        fixtureShortCurves = []
    }
    onShownFixtureChanged: {
        nuvGui.shownFixture = FR.shown(fixtureGang) ? shownFixture : 0
        wideCurrent = nuvGui.wideCurrentRange
        // the read watchdog was the fixture's shown before
        timeOut.stop()
        var record = FR.shown(fixtureGang) ? fixtureGang.records[shownFixture] : null
        if (record) {
            // the editor's curve list is the shown driver's board's
            shortCurveList = fixtureShortCurves[shownFixture] === true
            showChosen(record, nuvGui.readingProgramming)
        }
        else
            updateLed()
    }

    NUVGUI {
        id: nuvGui
        objectName: "nuvGui"
    }

    // one printer for the station: every fixture's label comes from the lot run
    Connections {
        target: nuvGui.lotRun
        function onLabelDue(lot, type, version, volts, current) {
            window.printLabel(type, version, volts, current)
        }
    }

    // the sidebar follows the controller of the fixture it shows
    Connections {
        target: window.shownGui
        function onDisplayChanged(record) {
            window.showDriver(record)
        }
        function onConstatusChanged() {
            window.updateLed()
        }
        function onWideCurrentRangeChanged() {
            window.wideCurrent = window.shownGui.wideCurrentRange
        }
        function onBadRevAorBFound() {
            window.shortCurveList = true
        }
        function onNoBadRevAorBFound() {
            window.shortCurveList = false
        }
    }

    // every fixture's board, whichever the sidebar shows
    Instantiator {
        model: FR.shown(window.fixtureGang) ? window.fixtureGang.controllers : []
        delegate: Connections {
            target: modelData
            function onBadRevAorBFound() {
                window.boardTold(index, true)
            }
            function onNoBadRevAorBFound() {
                window.boardTold(index, false)
            }
        }
    }

    function boardTold(fixture, shortList) {
        var s = fixtureShortCurves.slice()
        s[fixture] = shortList
        fixtureShortCurves = s
    }

    Connections {
        target: window.fixtureGang
        ignoreUnknownSignals: true
        function onNotice(fixture, scope, kind, text, color, stands) {
            window.gangNotes = GN.add(window.gangNotes, fixture, scope, kind, text, color, stands)
        }
    }

    TULPrinter {
        id: tulPrinter
        objectName: "tulPrinter"
        onLabelPrinted: {
            stockConfigView.printResult = {
                ok: true,
                text: window.reprinting ? "Last label sent to the printer again" : "Label printed"
            }
            window.reprinting = false
            nuvGui.labelPrinted()
        }
        onLabelNotPrinted: {
            window.reprinting = false
            stockConfigView.printResult = { ok: false, text: "Label NOT printed: " + why }
            nuvGui.labelNotPrinted(why)
        }
        onPortNotOpened: {
            stockConfigView.printResult = {
                ok: false,
                text: "Printer port " + port + " NOT opened: " + why
            }
            nuvGui.printerPortNotOpened(port, why)
        }
    }

    DialogService {
        id: dialogService
    }

    // One start-up in order: the mode dialog's height depends on the stored
    // password, so it opens last.
    function startUp() {
        // a bare file name names an image among the resources; no name keeps the default
        var logoName = nuvGui.customerLogo.toString()
        if (logoName !== "") {
            logoProbe.source = Qt.resolvedUrl(logoName)
            logo.source = logoProbe.source
        } else {
            logoProbe.source = logo.source
        }

        colorProbe.color = "#000000"
        customColorString = nuvGui.customerColor
        try {
            colorProbe.color = customColorString
        } catch (e) {
            // an invalid colour text leaves the probe black
        }
        customColorString = DD.themeColor(colorProbe.color, customColorString)
        Theme.themeColor = customColorString

        stockConfigView.prepare()

        if (nuvGui.passWord("", false) !== "") {
            passOK = false
            usePassword = true
            savePassword = false
        }
        updateLed()
        productionDialog.open()
    }

    function scaleLogo() {
        if (logoProbe.status !== Image.Ready || logoProbe.implicitHeight <= 0)
            return
        logoRatio = logoProbe.implicitHeight / 95
        logoHeight = 95
        logoWidth = logoProbe.implicitWidth / logoRatio
    }

    function printLabel(dT, v, t, c) {
        // kept for "Retry Print"
        retryLotID = lotID
        retrydT = dT
        retryv = v
        retryt = t
        retryc = c
        reprinting = false
        tulPrinter.print(lotID, dT, v, t, c)
    }

    // What became of the reprint, for the operator.
    function retryPrint() {
        // no label printed yet: an empty one helps nobody
        if (retrydT === "" && retryLotID === "")
            return { ok: false, text: "No label printed yet: nothing to print again" }
        reprinting = true
        if (!tulPrinter.print(retryLotID, retrydT, retryv, Number(retryt), Number(retryc))) {
            reprinting = false
            return { ok: false, text: "Label NOT printed: no printer port is open" }
        }
        // said once the printer has taken it
        return { ok: true, text: "Sending the last label to the printer..." }
    }

    function showDriver(t) {
        showRecord(t, shownGui.readingProgramming)
    }

    function shownFlags() {
        var g = shownGui
        return {
            cvAware: g.cvAware, hideNTC: g.hideNTC, xferAware: g.xferAware,
            triacAware: g.triacAware, hideDimmer: g.hideDimmer,
            morvaType: g.morvaType
        }
    }

    // `phase` is the controller's read phase at the time of the record
    function showRecord(t, phase) {
        var flags = shownFlags()
        takeView(DD.driverView(t, phase, flags, sidebar.view), flags)
    }

    // Another fixture's driver: its own record, whatever its read phase; the
    // rest of its read comes by its controller's displayChanged.
    function showChosen(t, phase) {
        var flags = shownFlags()
        takeView(DD.chosenView(t, phase, flags), flags)
    }

    function takeView(r, flags) {
        sidebar.view = r.view
        var c = r.cache
        if (c !== null) {
            driverRatings = TL.driverRatings(c)
            driverProgram = TL.driverProgram(c)
            if (flags.morvaType !== "MV1")
                stockConfigView.clearRange()
        }
        updateLed()
    }

    function updateLed() {
        refreshStatus(shownGui.constatus, shownGui.readingProgramming)
    }

    function refreshStatus(constatus, phase) {
        var s = DD.statusRefresh(constatus, shownGui.portConnected, phase, enableSideBar,
                                 sidebar.firmwareField.text)
        s.selectFirmwareEnabled = enableSideBar
        s.prodMode = prodMode
        sidebar.modeHeld = false
        // the watch confirms the same status four times a second: only a
        // change is handed to the sidebar's bindings
        if (!DD.sameStatus(sidebar.status, s))
            sidebar.status = s
        stockConfigView.refreshFiles()
        if (s.watchdogRunning)
            timeOut.start()
        else
            timeOut.stop()
    }

    // a read that stalls shows the driver as not connected
    Timer {
        id: timeOut
        objectName: "readWatchdog"
        interval: 3000
        repeat: false
        onTriggered: window.shownGui.constatus = 1
    }

    Image {
        id: logoProbe
        objectName: "logoProbe"
        visible: false
        // decoded at the header's height, never at the file's own size
        sourceSize.height: 95
        onStatusChanged: window.scaleLogo()
    }

    // takes a colour text only when it is a valid colour
    Rectangle {
        id: colorProbe
        visible: false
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
            gui: window.shownGui
            anchors.left: parent.left
            anchors.top: header.bottom
            anchors.bottom: parent.bottom
            onModeButtonActivated: {
                if (!window.prodMode) {
                    // leaving design mode needs no password
                    window.prodMode = true
                    sidebar.modeHeld = true
                } else {
                    productionDialog.open()
                }
            }
            onPortButtonActivated: {
                var p = FR.portButtonAction(window.fixtureGang, nuvGui.manPortSelection)
                if (p.action === "keep") {
                    sidebar.setMessage(p.message)
                } else if (p.action === "choose") {
                    nuvGui.manPortSelection = true
                    portsDialog.prdn = false
                    portsDialog.ports = nuvGui.ports
                    portsDialog.labels = nuvGui.portLabels(nuvGui.ports)
                    portsDialog.open()
                } else {
                    nuvGui.manPortSelection = false
                    sidebar.portButton.text = "Select Port Manually"
                }
            }
            onSelectFirmwareRequested: {
                dialogService.openFile("Select Firmware", "", "HEX Files (*.hex)", function (url) {
                    if (url === "")
                        return
                    sidebar.firmwareField.text = url
                    nuvGui.upgradeFile = url
                })
            }
            onUpgradeRequested: {
                if (!DD.validFirmwareName(sidebar.firmwareField.text)) {
                    sidebar.firmwareField.text = "Firmware Filename ? "
                    return
                }
                // the upgrade shows its own boxes: not from inside the press; on
                // the fixture whose driver the sidebar shows
                var g = window.shownGui
                dialogService.later(function () {
                    g.updateUnitFirmware(nuvGui.upgradeFile)
                })
            }
            onInputRequested: dialogService.later(window.openDescriptionDialog)
            onEditorRequested: dialogService.later(window.openTrimDialog)
        }

        StockConfigView {
            id: stockConfigView
            gui: nuvGui
            printer: tulPrinter
            dialogs: dialogService
            windowFrame: Qt.rect(window.x, window.y, window.width, window.height)
            designMode: !window.prodMode
            modelNumber: sidebar.rawModelText
            fixtureRows: FR.shown(window.fixtureGang) ? window.fixtureGang.fixtures : []
            shownFixture: window.shownFixture
            gangNote: FR.shown(window.fixtureGang) ? GN.box(window.gangNotes) : null
            onFixtureChosen: window.shownFixture = index
            onAbortRequested: {
                // every fixture's driver in flight is told of, then the lot ends once
                if (FR.shown(window.fixtureGang))
                    window.fixtureGang.abortLot()
                else
                    nuvGui.paused = 2
            }
            onLotStarted: window.lotID = lotID
            onRetryPrintRequested: printResult = window.retryPrint()
            anchors.left: sidebar.right
            anchors.right: parent.right
            anchors.top: header.bottom
            anchors.bottom: parent.bottom
            onPrinterPortRequested: {
                tulPrinter.selectPorts = true
                portsDialog.prdn = true
                // the driver's adapter, or any fixture's, is never the printer
                portsDialog.ports = FR.withoutFixtures(
                    LP.printerPorts(tulPrinter.sports, nuvGui.portConnected), window.fixtureGang)
                portsDialog.labels = nuvGui.portLabels(portsDialog.ports)
                portsDialog.open()
            }
        }
    }

    function openDescriptionDialog() {
        var component = Qt.createComponent("dialogs/InputDialog.qml")
        if (component.status !== Component.Ready) {
            console.warn("InputDialog:", component.errorString())
            return
        }
        // centred on the window: a station without a window manager places nothing
        var dlg = component.createObject(window, {
            x: window.x + (window.width - 400) / 2,
            y: window.y + (window.height - 100) / 2
        })
        dlg.visibleChanged.connect(function () {
            if (dlg.visible)
                return
            // the list, and only the list: never a file imported or exported before
            if (!dlg.cancel)
                sidebar.setMessage(window.shownGui.addConnectedDriver(dlg.returnValue))
            dlg.destroy()
        })
        dlg.show()
        dlg.inputString.forceActiveFocus()
    }

    // The driver program editor on the last displayed driver's program;
    // "Program" hands the edited program to applyProgram.
    function openTrimDialog() {
        var component = Qt.createComponent("dialogs/TrimDialogForm.qml")
        if (component.status !== Component.Ready) {
            console.warn("TrimDialogForm:", component.errorString())
            return
        }
        // the driver the sidebar shows, on its own fixture
        var gui = shownGui
        var driver = TL.editorDriver(driverRatings, gui, sidebar, wideCurrent, shortCurveList)
        var dlg = component.createObject(window, {
            driver: driver,
            program: TL.copyProgram(driverProgram)
        })
        // the program belongs to the driver it was read from
        var openedFor = sidebar.barcodeText + "|" + sidebar.rawModelText
        dlg.visibleChanged.connect(function () {
            if (dlg.visible)
                return
            gui.allowedToEditEngParams = false
            dlg.destroy()
        })
        dlg.programmed.connect(function (edited) {
            if (openedFor !== sidebar.barcodeText + "|" + sidebar.rawModelText)
                sidebar.setMessage("Driver changed: program not written")
            else
                applyProgram(edited, driver, gui)
        })
        dlg.cancelled.connect(function () {
            window.show()
            window.requestActivate()
        })
        dlg.init()
        // centred on the window, as every dialog: a station without a window manager places nothing
        var at = DD.centredOn(window.x, window.y, window.width, window.height, dlg.width,
                              dlg.height)
        dlg.x = at.x
        dlg.y = at.y
        dlg.show()
    }

    // Writes a program to the controller, confRange last, which starts programming.
    function applyProgram(program, driver, gui) {
        var problems = TL.programProblems(program)
        if (problems.length > 0) {
            sidebar.setMessage("Program not written: " + problems.join(", "))
            return
        }
        var w = TL.programWrites(program, driver)
        for (var i = 0; i < w.length; ++i)
            gui[w[i].name] = w[i].value
    }

    PortsDialog {
        id: portsDialog
        onChosen: {
            if (prdn) {
                tulPrinter.printerPort = name
            } else {
                nuvGui.lastKnownPort = name
                sidebar.portButton.text = "Select Port Automatically"
            }
        }
        onAbandoned: {
            if (!prdn) {
                nuvGui.manPortSelection = false
                sidebar.portButton.text = "Select Port Manually"
            }
        }
    }

    ModeDialog {
        id: productionDialog
        passwordStored: window.usePassword
        enteringPassword: window.enterPW
        creatingPassword: window.savePassword
        passwordAccepted: window.passOK
        onProductionChosen: window.prodMode = true
        onDesignChosen: window.prodMode = false
        onPasswordAsked: window.enterPW = true
        onPasswordTyped: {
            window.passOK = DD.passwordMatches(nuvGui.makeHash(text), nuvGui.passWord("", false))
        }
        onPasswordCreationAsked: window.savePassword = true
        onPasswordEntryAbandoned: window.savePassword = false
        onPasswordResetAsked: {
            window.usePassword = false
            window.savePassword = false
            window.passOK = true
            nuvGui.passWord("", true)
        }
        onPasswordSaveAsked: {
            // a password the disk refused is not asked for; the red line says why
            window.usePassword = nuvGui.passWord(text, true) !== ""
            window.savePassword = false
            window.enterPW = false
            window.passOK = !window.usePassword
        }
        onDismissed: {
            window.enterPW = false
            window.savePassword = false
            // with no password stored design mode stays open to the operator
            window.passOK = !window.usePassword
            window.updateLed()
        }
    }

    // the operator starts in production mode with the mode dialog open
    Component.onCompleted: startUp()
}
