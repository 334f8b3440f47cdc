// Build step: turns the word list in data/ into the dictionary file.
// usage: makedic WORDS.txt strova.dic
#include "dictionary.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

// Reads the word list line by line, collects the words that are not blank in file order and hands
// the list to WriteDictionary. It returns 1 on wrong usage or a failed read or write, so that a
// build stops there.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        QTextStream(stderr) << "usage: makedic WORDS.txt strova.dic\n";
        return 1;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        QTextStream(stderr) << "makedic: " << source.fileName() << ": " << source.errorString()
                            << '\n';
        return 1;
    }
    QStringList words;
    while (!source.atEnd()) {
        // Latin-1 maps each byte to one character, so decoding cannot fail.
        const QString word = QString::fromLatin1(source.readLine()).trimmed();
        if (!word.isEmpty())
            words << word;
    }
    QString error;
    if (!WriteDictionary(QString::fromLocal8Bit(argv[2]), words, error)) {
        QTextStream(stderr) << "makedic: " << error << '\n';
        return 1;
    }
    return 0;
}
