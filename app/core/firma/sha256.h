#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The 32-byte SHA-256 digest of the bytes (OpenSSL).
QByteArray sha256(QByteArrayView datos);
