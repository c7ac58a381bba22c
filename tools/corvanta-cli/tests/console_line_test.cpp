// The hidden line at a Windows console: the input mode while it is typed and
// the text taken from what the console gave.
#include "console_line.h"

#include <QTest>

#include <windows.h>

class ConsoleLineTest : public QObject {
    Q_OBJECT

private slots:
    void modeWithoutEcho_data()
    {
        QTest::addColumn<unsigned long>("mode");
        QTest::addColumn<unsigned long>("expected");
        const unsigned long usual = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
        QTest::newRow("the usual console") << usual << (usual & ~DWORD(ENABLE_ECHO_INPUT));
        // Insert mode, quick edit and the flag that makes them count are the user's.
        const unsigned long edited
            = usual | ENABLE_INSERT_MODE | ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS;
        QTest::newRow("editing options kept") << edited << (edited & ~DWORD(ENABLE_ECHO_INPUT));
        // One key at a time would end the password at its first character.
        QTest::newRow("raw console") << 0ul
                                     << static_cast<unsigned long>(
                                            ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT);
        QTest::newRow("virtual terminal input kept")
            << (usual | ENABLE_VIRTUAL_TERMINAL_INPUT)
            << static_cast<unsigned long>(
                   ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
    }

    void modeWithoutEcho()
    {
        QFETCH(unsigned long, mode);
        QFETCH(unsigned long, expected);
        QCOMPARE(::modeWithoutEcho(mode), expected);
    }

    void typedLine_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("line end") << QStringLiteral("secret12\r\n") << QByteArray("secret12");
        QTest::newRow("no line end (input ended)") << QStringLiteral("secret12") << QByteArray("secret12");
        QTest::newRow("empty password") << QStringLiteral("\r\n") << QByteArray();
        QTest::newRow("spaces kept") << QStringLiteral(" two words \r\n") << QByteArray(" two words ");
        QTest::newRow("beyond ANSI") << QStringLiteral(u"P\u00e4ss\u20ac\u043f\r\n")
                                     << QByteArray("P\xc3\xa4ss\xe2\x82\xac\xd0\xbf");
        QTest::newRow("surrogate pair")
            << QStringLiteral(u"key\U0001F511\r\n") << QByteArray("key\xf0\x9f\x94\x91");
        QTest::newRow("typed ahead after the line")
            << QStringLiteral("first\r\nsecond\r\n") << QByteArray("first");
    }

    void typedLine()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, expected);
        QCOMPARE(QByteArray::fromStdString(::typedLine(typed.toStdWString())), expected);
    }
};

QTEST_APPLESS_MAIN(ConsoleLineTest)
#include "console_line_test.moc"
