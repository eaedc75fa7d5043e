import QtQuick 2.9
import "../style"
import "../js/fixturerows.js" as FR

// One compact row per fixture of a lot run over several fixtures: the port,
// its lamp, the driver's barcode and the verdict or what the fixture does.
// The fixture whose driver the sidebar shows is marked; a click on a row asks
// for that fixture's driver.
Column {
    id: view
    objectName: "fixtureRows"

    // the gang's fixtures: maps of port, lamp, barcode, verdict, present
    property var rows: []
    // the row whose driver the sidebar shows
    property int shownIndex: 0

    signal fixtureChosen(int index)

    spacing: 2

    Repeater {
        // by count: a row stays the same item while its fixture changes, so a
        // press on it is never lost to a row made anew and not yet placed
        model: view.rows.length
        delegate: Item {
            id: rowItem
            objectName: "fixtureRow" + index
            width: view.width
            height: 18

            readonly property var fixture: index < view.rows.length ? view.rows[index] : ({})
            readonly property bool shown: index === view.shownIndex

            Rectangle {
                objectName: "fixtureShown"
                anchors.fill: parent
                visible: rowItem.shown
                color: Theme.fixtureShownColor
                Rectangle {
                    width: 4
                    height: parent.height
                    color: Theme.fixtureShownMarkColor
                }
            }
            MouseArea {
                objectName: "fixtureRowArea"
                anchors.fill: parent
                onClicked: view.fixtureChosen(index)
            }

            Row {
                anchors.fill: parent
                anchors.leftMargin: 8
                spacing: 8

                Text {
                    objectName: "fixturePort"
                    width: 90
                    anchors.verticalCenter: parent.verticalCenter
                    text: FR.portName(rowItem.fixture.port)
                    elide: Text.ElideLeft
                    font.family: Theme.fontFamily
                    font.bold: true
                    font.pixelSize: Theme.fontSize
                    color: Theme.labelColor
                }
                Rectangle {
                    objectName: "fixtureLamp"
                    width: 14
                    height: 14
                    radius: 7
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme[FR.lampRole(rowItem.fixture.lamp)]
                    border.color: Theme.noteBorderColor
                    border.width: 1
                }
                Text {
                    objectName: "fixtureBarcode"
                    width: 150
                    anchors.verticalCenter: parent.verticalCenter
                    text: rowItem.fixture.barcode !== undefined ? rowItem.fixture.barcode : ""
                    elide: Text.ElideRight
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSize
                    color: Theme.labelColor
                }
                Text {
                    objectName: "fixtureVerdict"
                    width: Math.max(0, view.width - 8 - 90 - 14 - 150 - 3 * 8)
                    anchors.verticalCenter: parent.verticalCenter
                    text: FR.stateText(rowItem.fixture.lamp, rowItem.fixture.verdict)
                    elide: Text.ElideRight
                    font.family: Theme.fontFamily
                    font.bold: true
                    font.pixelSize: Theme.fontSize
                    color: Theme[FR.textRole(rowItem.fixture.lamp)]
                }
            }
        }
    }
}
