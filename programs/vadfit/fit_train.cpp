#include "fit_train.h"

#include <algorithm>
#include <cstring>

#include "featcalc.h"

CLabelNames::CLabelNames(std::vector<std::pair<long, std::string>> labels) : Labels(std::move(labels)) {
  for (size_t k = 0; k < Labels.size(); k++)
    MaxEnd.push_back(k == 0 ? Labels[k].first : std::max(MaxEnd.back(), Labels[k].first));
}

const char* CLabelNames::at(long f) const {
  // the running maximum first reaches f exactly at the first label ending at or after f
  auto it = std::lower_bound(MaxEnd.begin(), MaxEnd.end(), f);
  if (it == MaxEnd.end()) return nullptr;
  return Labels[size_t(it - MaxEnd.begin())].second.c_str();
}

namespace {

const float* Vec(const sPreFeature* r) { return CConstPreRecordView(*r).values(); }

// Every component k whose name the label name contains adapts (names may share
// one label, e.g. "speech_noise" holds "speech" and "noise").
void UpdateByName(CSpeechNonSpeech* model, const float* x, ESpeechFlag flag,
                  const std::vector<std::string>& names, const char* labelName) {
  if (!labelName) return;
  for (size_t k = 0; k < names.size(); k++)
    if (std::strstr(labelName, names[k].c_str())) model->updateOneMix(x, flag, int(k));
}

}  // namespace

int TrainFrame(const sFitTrainer& t, long f, sPreFeature* const* chan, sPreFeature* mix,
               const int* labels) {
  int n = int(t.VocSel.size());
  int mixLabel = 0;
  bool lapel = false;
  for (int i = 0; i < n; i++) {
    int label = labels[i];
    mixLabel |= label;
    if (i == 0) {
      if (label) lapel = true;
      continue;  // the lapel channel learns in the mix's terms below
    }
    CSpeechNonSpeech* model = t.VocSel[size_t(i)];
    const float* x = Vec(chan[i]);
    if (label) {
      if (t.AutoSpeech)
        model->update(x, S);
      else
        UpdateByName(model, x, S, t.SpLabel, t.LabelName ? t.LabelName(i, f) : nullptr);
    } else {
      if (t.AutoSilent)
        model->update(x, P);
      else
        UpdateByName(model, x, P, t.SiLabel, t.LabelName ? t.LabelName(i, f) : nullptr);
    }
  }
  if (n > 0) {
    CSpeechNonSpeech* lapelModel = t.VocSel[0];
    const float* x0 = Vec(chan[0]);
    if (mixLabel) {
      t.VocSelMixFile->update(Vec(mix), S);
      // component N: "someone else speaks" on the lapel microphone
      lapelModel->updateOneMix(x0, S, lapel ? 0 : n);
    } else {
      t.VocSelMixFile->update(Vec(mix), P);
      lapelModel->updateOneMix(x0, P, 0);
    }
  }
  return mixLabel;
}
