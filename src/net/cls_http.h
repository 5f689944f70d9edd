// The HTTP/1.0 message codec: builds the text of one request from a method, host, URI and
// lists of parameters, and splits the text of a response into status line, header block and
// body, from which it reads the status code and single values. It does no networking.
//
// One exchange: limpiarParams(); addParam() per parameter; generarPeticion(); send it and
// collect the whole reply; convertirRespuesta(); then getBodyData() / getResponseCode().
// A reply that cannot be split (no CR LF, no empty line) or whose status line has no readable
// code gives status code 0, and every getBodyData() then reports "Error HTTP: 0".
#pragma once

#include <QString>
#include <cstdint>

class clsHTTP {
 public:
  QString metodo() const { return metodo_; }
  void setMetodo(const QString& v) { metodo_ = v.toUpper(); }
  QString host() const { return host_; }
  void setHost(const QString& v) { host_ = v; }
  QString URI() const { return uri_; }
  void setURI(const QString& v) { uri_ = v; }
  // Stored with every "/" as "%2F" and added to the form list under "r"; read back decoded.
  QString comando() const;
  void setComando(const QString& v);

  // metodo (any case): "GET" adds key=value to the query list with the value percent-encoded,
  // and the encoded text replaces the caller's value; "POST" adds key=value to the form list
  // unchanged; "HEADER" adds "key: value" to the header list. Anything else adds nothing.
  void addParam(const QString& clave, QString& valor, const QString& metodo);
  void addParam(const QString& clave, const QString& valor, const QString& metodo);

  // The request text. Adds the Host header (and for POST Content-Type and Content-Length) to
  // the header list each time it is called; limpiarParams() removes them.
  QString generarPeticion();
  // Empties the header, query and form lists; method, host, URI and last response remain.
  void limpiarParams();

  void convertirRespuesta(const QString& sRespuesta);
  // The status code of the last response; 0 when it cannot be read.
  int16_t getResponseCode() const;
  // The text after `clave` and one separator character up to the next CR LF in the body;
  // "Error HTTP: " and the code instead when the code is not 200.
  QString getBodyData(const QString& clave) const;
  // The same in the header block, skipping ": ", without looking at the code.
  QString getHeaderData(const QString& clave) const;

 private:
  static QString codificarURL(const QString& s);
  static QString valorTrasClave(const QString& texto, const QString& clave, int saltar);

  QString metodo_;
  QString host_;
  QString uri_;
  QString comando_;
  QString encabezados_;  // header list
  QString consulta_;     // query list
  QString formulario_;   // form list

  QString lineaEstado_;
  QString bloqueEncabezados_;
  QString cuerpo_;
};
