/*
 * Derives password keys with OpenSSL and supplies the salt, hexadecimal and comparison helpers
 * used around them. The derivation itself is a blocking function; its coroutine form runs it on a
 * thread of its own and brings back the result or the exception through a future.
 */
#include "core/huella/huella.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QThread>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <exception>
#include <memory>

namespace {

constexpr int kLargo = 32;

// Returns -1 for anything that is not a hexadecimal digit; both cases are accepted, so 'a' and 'A'
// give 10.
int valorHex(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    return -1;
}

// A thread is never destroyed while it runs: the owner waits for it first.
struct EsperarYBorrar {
    // If the waiting coroutine is destroyed early, this blocks the destroying thread until the
    // derivation has ended.
    void operator()(QThread* hilo) const {
        hilo->wait();
        delete hilo;
    }
};

}  // namespace

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& sal, int vueltas) {
    if (vueltas < 1) {
        throw std::invalid_argument("PBKDF2 necesita al menos una vuelta");
    }
    QByteArray clave(kLargo, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char*>(sal.constData()), int(sal.size()),
                          vueltas, EVP_sha256(), kLargo,
                          reinterpret_cast<unsigned char*>(clave.data())) != 1) {
        throw std::runtime_error("PBKDF2 falló");
    }
    return clave;
}

QCoro::Task<QByteArray> huellaLenta(QString texto, QByteArray sal, int vueltas) {
    QPromise<QByteArray> promesa;
    QFuture<QByteArray> futuro = promesa.future();
    promesa.start();
    // The promise can be moved but not copied, so the lambda owns it and must be mutable to use
    // it. The text is converted to UTF-8 before the thread starts, and the thread works on its own
    // copies.
    std::unique_ptr<QThread, EsperarYBorrar> hilo(
        QThread::create([p = std::move(promesa), clave = texto.toUtf8(), sal, vueltas]() mutable {
            // An exception leaving the thread's function would end the process. Stored in the
            // promise, it is thrown again at the co_await.
            try {
                p.addResult(pbkdf2Sha256(clave, sal, vueltas));
            } catch (...) {
                p.setException(std::current_exception());
            }
            // Needed on both paths: it completes the future after either a result or an exception.
            p.finish();
        }));
    hilo->start();
    QByteArray resultado = co_await futuro;
    co_return resultado;
}

QString aHex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex());
}

QByteArray deHex(const QString& texto) {
    QByteArray bytes;
    bytes.reserve(texto.size() / 2);
    for (qsizetype i = 0; i + 1 < texto.size(); i += 2) {
        const int alto = valorHex(texto.at(i));
        const int bajo = valorHex(texto.at(i + 1));
        if (alto < 0 || bajo < 0) {
            throw ErrorDeFormato("texto hexadecimal no válido");
        }
        // The first digit is the high half: "4f" gives 4 << 4 | 15, which is 0x4F.
        bytes.append(char((alto << 4) | bajo));
    }
    return bytes;
}

bool igualesSinPrisa(const QByteArray& a, const QByteArray& b) {
    // Different lengths return at once; the full pass over the bytes applies to equal lengths.
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char diferencia = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        diferencia |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    }
    return diferencia == 0;
}

QByteArray bytesAlAzar(int cuantos) {
    QByteArray bytes(cuantos, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), cuantos) != 1) {
        throw std::runtime_error("RAND_bytes falló");
    }
    return bytes;
}
