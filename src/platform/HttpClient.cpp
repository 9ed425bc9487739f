#include "platform/HttpClient.h"

#include <QNetworkAccessManager>
#include <QThread>

namespace quillmere::HttpClient {

QNetworkAccessManager& shared()
{
    // QNetworkAccessManager is bound to the thread that made it.
    thread_local QNetworkAccessManager* manager = nullptr;
    if (!manager) {
        manager = new QNetworkAccessManager();
        manager->setTransferTimeout(transferTimeoutMs);
        // Gone with its thread; the main thread's lives as long as the process.
        QObject::connect(QThread::currentThread(), &QThread::finished, manager,
                         &QObject::deleteLater);
    }
    return *manager;
}

} // namespace quillmere::HttpClient
