pragma Singleton
import QtQuick 2.9

// The interface's colours and fonts. The theme colour is set once at start-up
// from the customer's colour; every control reads it from here.
QtObject {
    property color themeColor: "#af1e23"
    readonly property color panelColor: "#cccaca"
    readonly property color mainBorderColor: "#8b2002"
    readonly property color buttonFaceColor: "white"
    readonly property color labelColor: "black"
    readonly property color noticeTextColor: "white"
    readonly property color disabledColor: "#A9A9A9"
    readonly property color radioDotColor: "lime"
    readonly property color checkMarkOkColor: "green"
    readonly property color lampIdleColor: "#C0C0C0"
    readonly property color lotPanelBorderColor: "#35573b"
    readonly property color noteBorderColor: "#BDBEBF"
    readonly property color rowAltColor: "#F5F5F5"
    readonly property color rowSelectedColor: "blue"
    readonly property color passColor: "#2e9e3e"
    readonly property color failColor: "#d0202a"
    // the fixture rows' lamps besides pass and fail
    readonly property color warningColor: "#e0a000"
    readonly property color busyColor: "#2f6fd0"
    readonly property color waitingColor: "#8fb8e8"
    // the fixture row whose driver the sidebar shows
    readonly property color fixtureShownColor: "#dce8f7"
    readonly property color fixtureShownMarkColor: "#2f6fd0"
    readonly property string fontFamily: "Helvetica"
    readonly property int fontSize: 12
    readonly property int noticeFontSize: 22
    readonly property int checkMarkSize: 22
    readonly property int radius: 4
    readonly property int borderWidth: 2
}
