#pragma once

#include <QNetworkAccessManager>

// A network access manager whose http and https replies are HttpConnectionReply: bounded
// headers and strict framing, read on the manager's own thread. Other schemes are Qt's.
class BoundedNetworkAccessManager : public QNetworkAccessManager {
    Q_OBJECT
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;
};
