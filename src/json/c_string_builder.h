// A text accumulator that grows its buffer by fixed chunks, so that building a long text by
// many appends costs linear copying. The JSON reader and writer build every string with it.
//
// The buffer holds Capacity() characters: the first Length() are the content, the rest is
// filler (spaces). Capacity grows by ChunkSize() characters at a time (8192 by default).
// The content is limited to 1,073,741,823 characters; passing that limit raises error 6.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>

class cStringBuilder {
 public:
  static constexpr int32_t kLongitudMaxima = 1073741823;

  cStringBuilder() = default;

  int32_t Length() const { return length_; }
  int32_t Capacity() const { return capacity_; }
  int32_t ChunkSize() const { return chunkSize_; }
  // Takes effect at the next growth. REQUIRES: n > 0 (otherwise error 5).
  void setChunkSize(int32_t n);

  // The content.
  QString toString() const;
  // The content without copying it; valid until the builder changes.
  QStringView vista() const { return QStringView(buffer_.constData(), length_); }
  // Replaces the content; an empty text empties the builder as Clear() does.
  void setTheString(const QString& s);

  void Clear();
  void Append(QStringView s);
  void Append(const QString& s) { Append(QStringView(s)); }
  void Append(QLatin1StringView s);
  void Append(QChar c);
  void AppendNL(QStringView s);
  void AppendByVal(QString s) { Append(QStringView(s)); }
  // iIndex is a 0-based offset; iIndex > Length() (or negative) raises error 9 and changes nothing.
  void Insert(int32_t iIndex, QStringView s);
  void InsertByVal(int32_t iIndex, QString s) { Insert(iIndex, QStringView(s)); }
  // Raises error 9 and changes nothing unless 0 <= iIndex and iIndex + lLen <= Length().
  void Remove(int32_t iIndex, int32_t lLen);
  // 1-based position of sToFind in the buffer from lStartIndex (values below 1 mean 1);
  // compare 0 matches exact codes, 1 ignores case. Returns 0 when absent or when the
  // position is not smaller than Length().
  int32_t Find(QStringView sToFind, int32_t lStartIndex = 1, int compare = 0) const;
  // Gives back free space beyond one chunk.
  void HeapMinimize();

 private:
  // Grows the buffer by whole chunks until it holds `necesario` characters.
  void crecer(int64_t necesario);

  QString buffer_;
  int32_t length_ = 0;
  int32_t capacity_ = 0;
  int32_t chunkSize_ = 8192;
};
