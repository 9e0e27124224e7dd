// fit_train.h: the adaptation of the models by one training frame.
#ifndef FIT_TRAIN_H
#define FIT_TRAIN_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "feature.h"
#include "vocsel.h"

// The label names of one channel's list, answering "name of the first label
// whose end frame is at or after f" (CListOfLabel::getLabelName) in log time and
// without a message when there is none.
class CLabelNames {
 public:
  CLabelNames() {}
  // (end frame, name) of every label, in list order.
  explicit CLabelNames(std::vector<std::pair<long, std::string>> labels);
  // The name, owned by this object, or null when no label ends at or after f.
  const char* at(long f) const;

 private:
  std::vector<std::pair<long, std::string>> Labels;
  std::vector<long> MaxEnd;  // MaxEnd[k]: largest end among labels 0 .. k
};

struct sFitTrainer {
  // Channel model slots (N); with a shared model every slot is the same object.
  std::vector<CSpeechNonSpeech*> VocSel;
  CSpeechNonSpeech* VocSelMixFile = nullptr;
  bool AutoSpeech = true;   // Tools.VadAutoUpdate.Speech
  bool AutoSilent = true;   // Tools.VadAutoUpdate.Silent
  std::vector<std::string> SpLabel;  // speech names, component k = name k
  std::vector<std::string> SiLabel;  // silence names
  // Name of channel i's label at frame f, or null when none covers it.
  std::function<const char*(int i, long f)> LabelName;
};

// One frame: chan (N records, normalised), mix, and each channel's 0/1 label.
// Channels 1 .. N-1 adapt their models by their own label: the model picks the
// component (Auto*), or every component whose name the frame's label name
// contains. Channel 0 (lapel) and the mix adapt by the mix label (OR of all):
// speech adapts the mix model and channel model 0's speech component 0 when
// channel 0 speaks itself, else component N; silence its silence component 0.
// Returns the mix label.
int TrainFrame(const sFitTrainer& t, long f, sPreFeature* const* chan, sPreFeature* mix,
               const int* labels);

#endif  // FIT_TRAIN_H
