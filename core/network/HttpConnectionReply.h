#pragma once

#include "core/network/ConnectionEnd.h"
#include "core/network/HttpResponseReader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QSslError>

class QAbstractSocket;

// One HTTP/1.1 exchange over its own connection (closed after the reply), on the thread that
// asked for it. The reply is read by HttpResponseReader, so header floods and broken framing
// fail with their reason; reading from the socket stops while the read buffer is full.
class HttpConnectionReply : public QNetworkReply {
    Q_OBJECT
public:
    HttpConnectionReply(QNetworkAccessManager* manager, QNetworkAccessManager::Operation operation,
                        const QNetworkRequest& request, QIODevice* outgoingData);
    ~HttpConnectionReply() override;

    void abort() override;
    void close() override;
    void ignoreSslErrors() override;
    qint64 bytesAvailable() const override;
    void setReadBufferSize(qint64 size) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    void sslConfigurationImplementation(QSslConfiguration& configuration) const override;
    void setSslConfigurationImplementation(const QSslConfiguration& configuration) override;
    void ignoreSslErrorsImplementation(const QList<QSslError>& errors) override;

private:
    void connectToServer();
    void sendRequest();
    void readSocket();
    // The connection is over and every byte of it read: the reply is whole, or fails with why.
    void connectionEnded(ConnectionEnd end);
    void queueRead();
    void socketFailed();
    void peerSslErrors(const QList<QSslError>& errors);
    bool headersRead();
    bool answeredChallenge();
    void finishWell();
    void fail(NetworkError code, const QString& text);
    void finish();
    void dropSocket();
    qint64 buffered() const { return buffer.size() - bufferStart; }
    QString readerFailureText() const;

    QNetworkAccessManager* owner;
    QByteArray method;
    QByteArray requestBody;
    QByteArray authorization;
    bool challengeAnswered = false;
    QSslConfiguration tlsConfiguration;
    bool ignoreAllSslErrors = false;
    QList<QSslError> expectedSslErrors;
    QAbstractSocket* socket = nullptr;
    HttpResponseReader reader;
    bool headersAnnounced = false;
    bool peerClosed = false;
    bool readQueued = false;
    // Set once the reply fails or ends: nothing is read or reported after.
    bool ending = false;
    // Body bytes not yet read by the caller start at bufferStart.
    QByteArray buffer;
    int bufferStart = 0;
    qint64 bodyBytes = 0;
};
