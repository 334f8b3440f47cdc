#pragma once

#include "exportedentries.h"
#include "importeddata.h"

#include <QByteArray>
#include <QString>

// The entries as a KeePass 2 XML file (the unencrypted form KeePass and
// KeePassXC export and `keepassxc-cli import` turns into a .kdbx): groups
// nested by their paths under one root named `title`; each entry's title,
// user name, password, address, notes and one-time seed under KeePass's own
// keys (Title, UserName, Password, URL, Notes, otp), every other field as a
// string of its own name, marked to be protected when it is secret (the
// password and the seed always), attached files as binaries, and the
// creation and change times. `groups` adds those groups first, in their
// order and with their creation times, so that a group without entries is
// there too. Nothing in it is encrypted.
QByteArray KeePassXmlOf(const QString& title, const QList<TImportedEntry>& entries,
                        const QList<TExportedGroup>& groups = {});
