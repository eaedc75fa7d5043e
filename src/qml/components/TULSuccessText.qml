import QtQuick 2.9
import QtQuick.Controls 2.2
import "../style"

Label {
    font.family: Theme.fontFamily
    font.bold: true
    font.pixelSize: Theme.noticeFontSize
    color: Theme.noticeTextColor
    // a path without blanks still breaks rather than runs out of the box
    wrapMode: Text.Wrap
}
