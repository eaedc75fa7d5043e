import QtQuick 2.9
import QtQuick.Controls 2.2
import "../style"

Label {
    font.family: Theme.fontFamily
    font.bold: true
    font.pixelSize: Theme.noticeFontSize
    color: Theme.noticeTextColor
    wrapMode: Text.WordWrap
}
