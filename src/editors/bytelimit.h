#pragma once

class QLineEdit;
class QPlainTextEdit;

// Keeps what the user types within the number of bytes (UTF-8) the database
// file can read back; an entry that would go beyond is refused and a
// balloon at the box says why.
void LimitBytes(QLineEdit* edit, int maxBytes);
void LimitBytes(QPlainTextEdit* edit, int maxBytes);
