#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// The two documents that keep the backup codes: plain functions of the codes, the moment they
// were made and the account, without any input or output of their own.

// "5 de marzo de 2026, 09:07".
QString fechaDeLosCodigos(const QDateTime& momento);

// UTF-8 text with a byte-order mark and CR LF after every line.
QByteArray codigosEnTexto(const QStringList& codigos, const QDateTime& momento,
                          const QString& cuenta);

// A one-page uncompressed PDF 1.4 written by hand in ISO-8859-1; a character beyond that set
// is written as "?".
QByteArray codigosEnPdf(const QStringList& codigos, const QDateTime& momento,
                        const QString& cuenta);
