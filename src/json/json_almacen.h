// The store behind JsonValor handles: what one parsed text, or one container built by hand,
// holds. Only the JSON module itself reaches into it.
//
// A parsed store keeps the text it was read from; texts and numbers that needed no change
// are places in it. Each object's members and each list's elements sit side by side in
// `items`, the values inside being handles that hold no reference to the store, so that a
// tree costs one reference count however many values it has. A store built by hand holds
// one container (its items from 0 on), whose values hold references to their own stores.
#pragma once

#include <QList>
#include <QString>
#include <atomic>
#include <vector>

#include "json/json_valor.h"

class AlmacenJson {
 public:
  explicit AlmacenJson(bool hechoAMano) : manual(hechoAMano) {}
  AlmacenJson(const AlmacenJson&) = delete;
  AlmacenJson& operator=(const AlmacenJson&) = delete;

  void retener() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void soltar() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  bool compartido() const { return refs_.load(std::memory_order_acquire) != 1; }

  // A handle to a value of this store, held by the store itself (no reference).
  static JsonValor valor(JsonValor::Tipo tipo, AlmacenJson* almacen, uint32_t a, uint32_t n,
                         bool enPropios = false) {
    JsonValor v(tipo, almacen, a, n);
    v.enPropios_ = enPropios;
    return v;
  }
  static void ponerClave(JsonValor& v, uint32_t clave) { v.clave_ = clave; }
  static uint32_t clave(const JsonValor& v) { return v.clave_; }
  // An empty items array for a text about to be read: the memory of the last parsed tree
  // released, when there is one, so that texts read one after another write their values
  // into memory already in place instead of memory mapped afresh for each.
  static std::vector<JsonValor> itemsLibres();
  // A handle of the store turned into one that keeps it alive.
  static JsonValor retenido(const JsonValor& v) { return JsonValor(v); }

  const bool manual;
  QString fuente;   // the text read
  QString propios;  // texts with escapes, numbers written otherwise than canonically, texts built by hand
  std::vector<JsonValor> items;
  QList<QString> claves;

 private:
  ~AlmacenJson();
  std::atomic<int> refs_{0};
};
