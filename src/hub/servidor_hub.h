// ServidorHub: the relay's HTTP/1.0 server on the Qt event loop. Each connection carries one
// POST "/" with the form fields "r", "idSyA" and "dato"; the reply is status 200 with a body
// line "dato=" followed by JSON, and the hub closes the connection, which is what tells the
// agent that the reply is complete. Bad requests get another status and change nothing.
// One line per request goes to the log.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <functional>

#include "hub/almacen_hub.h"

namespace hub {

class ServidorHub : public QObject {
  Q_OBJECT
 public:
  using Registro = std::function<void(const QString& linea)>;

  // log receives one line per request; by default the lines go to standard output.
  explicit ServidorHub(AlmacenHub& almacen, Registro log = {}, QObject* parent = nullptr);

  // Starts listening; port 0 picks a free one. False (with errorString) when it cannot.
  bool escuchar(const QHostAddress& direccion, quint16 puerto);
  quint16 puerto() const { return servidor_.serverPort(); }
  QHostAddress direccion() const { return servidor_.serverAddress(); }
  QString errorString() const { return servidor_.errorString(); }
  void cerrar() { servidor_.close(); }

  void setLimiteCuerpo(qint64 bytes) { limiteCuerpo_ = bytes; }
  int atendidas() const { return atendidas_; }

  struct Respuesta {
    int codigo = 200;
    QString cuerpo;   // the reply body
    QString ruta;     // the "r" field, for the log
    QString sitio;    // the "idSyA" field, for the log
    QString resumen;  // what the request did, for the log
  };
  // Answers one complete form body; public so that the benchmark and the tests can drive
  // it without a socket.
  Respuesta atender(const QString& cuerpo);

 private:
  void nuevaConexion();
  void registrar(const QString& cliente, const Respuesta& r, qint64 milisegundos);

  AlmacenHub& almacen_;
  Registro log_;
  QTcpServer servidor_;
  qint64 limiteCuerpo_;
  int atendidas_ = 0;
};

}  // namespace hub
