import QtQuick 2.9
import QtQuick.Window 2.2
import QtQuick.Controls 2.2
import NUVGUI 1.0
import TULPrinter 1.0

ApplicationWindow {
    id: window
    visible: true
    width: 1024
    height: 720
    title: qsTr("NUV LED Driver Configurator")

    NUVGUI {
        id: nuvGui
        // every verified driver of a lot gets its label
        onPrintLabel: tulPrinter.print(nuvGui.lotID, dT, v, t, c)
    }

    TULPrinter {
        id: tulPrinter
    }
}
