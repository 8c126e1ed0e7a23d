// SPDX-License-Identifier: MIT
// A geoid model the page opens (Open a geoid model…): the file stays in the browser and its script reads
// it in slices, as the engine asks for them, so that a model of any size is never held whole.
//
// A command runs synchronously and the browser reads files asynchronously, so a command on a model runs in
// rounds. The engine reads the chunks of the file it has been handed; for each chunk it lacks, it notes
// the chunk as wanted and reads zeros in its place. A round that wanted a chunk changed nothing the page
// shows (PageSession puts the window back as it was): the script reads the wanted chunks, hands them in
// and runs the same event again, until a round wants nothing. Only a round that wanted nothing counts, so
// zeros never reach a label or a file. The nodes a command reads follow from the positions, not from the
// values, so one round learns every chunk the whole command needs, and the second round is the real one;
// the frames of an NTv2 file, one sub-grid after the other, take a round each.
//
// A grid file opened as a model is text, read whole by its path: its round wants the whole file, which
// the script then writes into the in-memory folder under its name.
#pragma once

#include "grid/model.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class PageModelBytes {
public:
  static constexpr std::size_t kChunk = 256;

  explicit PageModelBytes(uint64_t size) : size_(size) {}

  uint64_t Size() const { return size_; }
  // count bytes from offset into out: the chunks handed in, and zeros for each chunk not, which is noted
  // as wanted.
  void Read(uint64_t offset, void *out, std::size_t count);
  // Notes the whole file as wanted unless it is in the in-memory folder; raises then.
  void ReadWhole();

  // Forgets what the last round wanted (each round starts with nothing wanted).
  void StartRound();
  bool Wants() const { return !wanted_.empty() || wholeWanted_; }
  bool WantsWhole() const { return wholeWanted_; }
  // The chunks the round wanted, in increasing order.
  std::vector<uint64_t> Wanted() const;

  // Takes count bytes of the file from offset (a whole number of chunks, or up to the end of the file):
  // every chunk in them, or with onlyWanted, the chunks the round wanted.
  void Put(uint64_t offset, const unsigned char *bytes, std::size_t count, bool onlyWanted);
  // The whole file is now in the in-memory folder.
  void PutWhole() { whole_ = true; }

  // Forgets every chunk handed in (they are asked for again as they are needed).
  void Forget();
  // Bytes held for the chunks handed in.
  std::size_t HeldBytes() const { return pool_.size(); }

private:
  uint64_t size_;
  std::unordered_map<uint64_t, std::size_t> slots_; // chunk -> its offset in pool_
  std::vector<unsigned char> pool_;
  std::unordered_set<uint64_t> wanted_;
  bool wholeWanted_ = false;
  bool whole_ = false;
};

// The model's bytes as the engine reads a model's file.
std::unique_ptr<ModelReader> PageModelReader(std::shared_ptr<PageModelBytes> bytes);
