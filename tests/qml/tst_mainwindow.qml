import QtQuick 2.9
import QtTest 1.2
import "../../src/qml/js/driverdisplay.js" as DD

// The main window as the operator meets it: a driver record on the sidebar,
// the way into and out of design mode, the port dialog. Every case starts
// with a window of its own.
TestCase {
    name: "MainWindow"
    when: windowShown

    property var win: null

    function createWindow() {
        var component = Qt.createComponent("qrc:/QML/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        win = component.createObject(null)
        verify(win !== null)
        win.requestActivate()
        tryCompare(win, "active", true)
        tryCompare(part("productionDialog"), "opened", true)
    }

    function init() {
        createWindow()
    }

    function cleanup() {
        if (win === null)
            return
        // no password outlives its case
        part("nuvGui").passWord("", true)
        win.destroy()
        win = null
        wait(0)
    }

    function part(name) {
        var o = findChild(win, name)
        verify(o !== null, name)
        return o
    }

    function closeModeDialog() {
        var dialog = part("productionDialog")
        mouseClick(part("productionModeButton"))
        tryCompare(dialog, "visible", false)
    }

    // Keys typed into a field. The masked fields of the mode dialog lose a
    // synthetic click to their neighbour under the offscreen platform, so the
    // field takes the focus as the dialog gives it, then the keys are typed.
    function typeText(item, text) {
        item.forceActiveFocus()
        tryVerify(function () { return item.activeFocus || win.activeFocusItem !== null }, 2000)
        for (var i = 0; i < text.length; ++i)
            keyClick(text.charAt(i))
    }

    function driver(over) {
        var r = {
            modelNumber: "VQD50W-1200-42", displayModel: "VQD50W-1200-42", oprCurr: 700,
            barcode: "VQWB82405A00417", frmVersion: "MV5_NTC_2.1.01A", strRT: "12:30",
            mfgCodeWeek: "07", mfgCodeYear: "19", pcbRev: "B", factory: "V",
            thermalFault: 4, transientFault: 4, powerFail: 2,
            ntcFunc: 1, ntcRel: 5000, ntcTop: 9000, ntcBot: 3000, ntcMin: 40,
            himaxCurr: 1000, lowmaxCurr: 500, range: 2, himaxVolt: 42, lowmaxVolt: 20, oprVolt: 42,
            runTimeCounter: 75,
            xferAnalogFunctionNum: 5, xferAnalogOutputMin: 70, xferAnalogSetpointMin: 100,
            xferAnalogSetpointMax: 10000, xferAnalogShutdownOff: 0, xferAnalogShutdownOn: 0,
            xferTriacFunctionNum: 101, xferTriacOutputMin: 100, xferTriacSetpointMin: 2000,
            xferTriacSetpointMax: 8000, xferTriacShutdownOff: 0, xferTriacShutdownOn: 0
        }
        for (var k in over)
            r[k] = over[k]
        return r
    }

    function test_window() {
        compare(win.title, "Vant Driver Configuration Tool - MV_2.0.7.002_CUST(20_02_21)")
        compare(win.width, 1024)
        compare(win.height, 720)
        verify(win.prodMode)
        // the operator starts with the mode dialog, two units tall without a password
        var dialog = part("productionDialog")
        verify(dialog.visible)
        compare(dialog.height, DD.modeDialogHeight(part("productionModeButton").height, 2))
    }

    function test_driverDisplay_data() {
        return [
            { tag: "typical driver", over: {}, current: "700 mA", ntc: "Enabled With Flash",
              showNtc: 1, temp: "0", xfer: "ESS Linear", triac: "MFG Specific", aoutMin: 1,
              date: "Week 07 of 2019" },
            { tag: "no current", over: { oprCurr: 0 }, current: "", ntc: "", showNtc: 0,
              temp: "0", xfer: "Prog: 10V, 0.1V, 0.0%, w/o dim to off", triac: "MFG Specific",
              aoutMin: 0, date: "Week 07 of 2019" },
            { tag: "thermal events above transients", over: { thermalFault: 9, mfgCodeWeek: "" },
              current: "700 mA", ntc: "Enabled With Flash", showNtc: 1, temp: "5",
              xfer: "ESS Linear", triac: "MFG Specific", aoutMin: 1, date: "" }
        ]
    }

    function test_driverDisplay(data) {
        var side = part("sidebar")
        win.showRecord(driver(data.over), "READDONE")
        compare(side.currentText, data.current)
        compare(side.ntcFunctionText, data.ntc)
        compare(side.temperatureEventsText, data.temp)
        compare(side.xferText, data.xfer)
        compare(side.triacText, data.triac)
        compare(side.dateCodeText, data.date)
        compare(side.hoursText, "12:30  (H : M)")
        compare(side.powerCyclesText, "2")
        compare(side.modelText, "VQD50W-1200-42")
        fuzzyCompare(win.driverProgram.analog.outMin, data.aoutMin, 1e-9)
        compare(win.driverProgram.current, data.over.oprCurr === undefined ? 700
                                                                           : data.over.oprCurr)
        compare(win.driverProgram.triac.maxThr, 144)
    }

    function test_placeholderFirmwareStartsNoUpgrade_data() {
        return [
            { tag: "placeholder", name: "Firmware Filename ? " },
            { tag: "too short", name: "a.h" },
            { tag: "question mark", name: "file:///fw?.hex" }
        ]
    }

    function test_placeholderFirmwareStartsNoUpgrade(data) {
        var side = part("sidebar")
        side.firmwareField.text = data.name
        side.upgradeRequested()
        compare(side.firmwareField.text, "Firmware Filename ? ")
    }

    function test_components() {
        // every styled component loads from the resources
        var names = ["TULButton", "TULLabel", "TULMainText", "TULSideBarText", "TULSuccessText",
                     "TULCautionText", "TULCheckBox", "TULIndicator", "TULHeaderBackground",
                     "TULSideBarBackground", "TULMainBackground", "TULTextField", "TULComboBox",
                     "TULSpinBox", "TULRadioButton"]
        for (var i = 0; i < names.length; ++i) {
            var c = Qt.createComponent("qrc:/QML/components/" + names[i] + ".qml")
            compare(c.status, Component.Ready, names[i] + ": " + c.errorString())
            var o = c.createObject(win.contentItem)
            verify(o !== null, names[i])
            o.destroy()
        }
    }

    function test_checkBoxTogglesOnClick() {
        var c = Qt.createComponent("qrc:/QML/components/TULCheckBox.qml")
        // the modal mode dialog would take the click
        closeModeDialog()
        var box = c.createObject(win.contentItem, { text: "Use Network Database" })
        verify(box.isToggled)
        mouseClick(box)
        verify(!box.isToggled)
        box.clickable = false
        mouseClick(box)
        verify(!box.isToggled)
        box.destroy()
    }

    function test_readPhases_data() {
        return [
            { tag: "reading", phase: "READING", model: "Reading Driver", message: "Reading Driver" },
            { tag: "looking", phase: "LOOKING", model: "Searching for Driver",
              message: "Searching For Driver" },
            { tag: "programming", phase: "PROGRAMMING", model: "VQD50W-1200-42",
              message: "Programming Driver" },
            { tag: "read done", phase: "READDONE", model: "VQD50W-1200-42", message: "" }
        ]
    }

    function test_readPhases(data) {
        var side = part("sidebar")
        win.showRecord(driver({}), "READDONE")
        compare(side.currentText, "700 mA")
        win.showRecord(driver({ oprCurr: 500 }), data.phase)
        compare(side.modelText, data.model)
        compare(side.messageText, data.message)
        // while reading, the last values stay
        compare(side.currentText, data.model === "VQD50W-1200-42" ? "500 mA" : "700 mA")
    }

    function test_statusRefresh_data() {
        return [
            { tag: "no programmer", st: 0, phase: "", lamp: "#c0c0c0", dog: false, buttons: false },
            { tag: "no driver", st: 1, phase: "", lamp: "#ff0000", dog: false, buttons: false },
            { tag: "reading", st: 2, phase: "READING", lamp: "#00ff00", dog: true, buttons: false },
            { tag: "read done", st: 2, phase: "READDONE", lamp: "#00ff00", dog: false, buttons: true }
        ]
    }

    function test_statusRefresh(data) {
        var side = part("sidebar")
        var dog = part("readWatchdog")
        win.refreshStatus(data.st, data.phase)
        compare(String(side.indicator.ledColor), data.lamp)
        compare(dog.running, data.dog)
        compare(side.modifyButton.enabled, data.buttons)
        compare(side.addButton.enabled, data.buttons)
        win.refreshStatus(0, "")
        verify(!dog.running)
    }

    function test_modeFollowsRefresh() {
        var side = part("sidebar")
        win.prodMode = false
        win.refreshStatus(0, "")
        compare(side.modeButton.text, "Production Mode")
        verify(side.operationsVisible)
        win.prodMode = true
        win.refreshStatus(0, "")
        compare(side.modeButton.text, "Design Mode")
        verify(!side.operationsVisible)
    }

    function test_passwordIsCreatedAndAskedFor() {
        var dialog = part("productionDialog")
        verify(!win.usePassword)
        var create = part("createPasswordButton")
        verify(create.visible)
        mouseClick(create)
        verify(win.savePassword)

        var pw = part("passwordField")
        var confirm = part("confirmField")
        var mark = part("passwordMark1")
        var save = part("savePasswordButton")
        typeText(pw, "line7")
        typeText(confirm, "line")
        verify(!mark.visible)
        verify(!save.enabled)
        keyClick("7")
        verify(mark.visible)
        verify(save.enabled)
        mouseClick(save)
        verify(win.usePassword)
        verify(!win.passOK)
        keyClick(Qt.Key_Escape)
        tryCompare(dialog, "visible", false)

        // design mode now asks for the password
        var side = part("sidebar")
        mouseClick(side.modeButton)
        tryCompare(dialog, "opened", true)
        var design = part("designModeButton")
        mouseClick(design)
        verify(win.enterPW)
        verify(!design.enabled)
        verify(win.prodMode)
        typeText(pw, "wrong")
        verify(!design.enabled)
        pw.text = ""
        typeText(pw, "line7")
        verify(win.passOK)
        verify(design.enabled)
        mouseClick(design)
        verify(!win.prodMode)
        tryCompare(dialog, "visible", false)

        // leaving design mode from the sidebar needs none
        mouseClick(side.modeButton)
        verify(win.prodMode)
        verify(!side.modeButton.enabled)

        // and the way back asks again
        verify(!win.passOK)
        win.updateLed()
        mouseClick(side.modeButton)
        tryCompare(dialog, "opened", true)
        mouseClick(design)
        verify(win.prodMode)
        verify(win.enterPW)
    }

    // A stored password: the dialog opens one unit tall, the start-up having
    // read the password before it opened.
    function test_storedPasswordOpensOneUnitTall() {
        part("nuvGui").passWord("line7", true)
        win.destroy()
        win = null
        wait(0)
        createWindow()
        verify(win.usePassword)
        compare(part("productionDialog").height,
                DD.modeDialogHeight(part("productionModeButton").height, 1))
        verify(!part("createPasswordButton").visible)
    }

    // Creating a password and giving up leaves design mode open, as before.
    function test_abandonedPasswordKeepsDesignModeReachable() {
        var dialog = part("productionDialog")
        mouseClick(part("createPasswordButton"))
        typeText(part("passwordField"), "abc")
        keyClick(Qt.Key_Escape)
        tryCompare(dialog, "visible", false)
        verify(win.passOK)
        mouseClick(part("sidebar").modeButton)
        tryCompare(dialog, "opened", true)
        mouseClick(part("designModeButton"))
        verify(!win.prodMode)
        tryCompare(dialog, "visible", false)
    }

    // Escape on the port dialog acts as Abort: the next press opens the list again.
    function test_portDialogEscapeIsAbort() {
        closeModeDialog()
        var gui = part("nuvGui")
        var ports = part("portsDialog")
        var button = part("portButton")
        mouseClick(button)
        tryCompare(ports, "opened", true)
        verify(gui.manPortSelection)
        keyClick(Qt.Key_Escape)
        tryCompare(ports, "visible", false)
        verify(!gui.manPortSelection)
        compare(button.text, "Select Port Manually")
        mouseClick(button)
        tryCompare(ports, "opened", true)
        verify(gui.manPortSelection)
        mouseClick(part("portAbortButton"))
        tryCompare(ports, "visible", false)
        verify(!gui.manPortSelection)
    }
}
