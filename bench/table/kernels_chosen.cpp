#include "kernels_chosen.h"

#include "channels/channels.h"
#include "resample/polyphase.h"

namespace bench {

std::string chosen_resample_kernel() {
    using namespace audioconverter;
    polyphase_kernel_entry entries[max_polyphase_kernels];
    const unsigned count = available_polyphase_kernels(entries);
    const polyphase_kernel chosen = select_polyphase_kernel();
    for (unsigned i = 0; i < count; ++i)
        if (entries[i].kernel == chosen) return entries[i].name;
    return "unnamed";
}

std::string chosen_mix_kernel() {
    using namespace audioconverter;
    mix_kernel_family families[max_mix_kernel_families];
    const unsigned count = available_mix_kernels(families);
    const mix_kernel_fn chosen = select_mix_kernel(6, 2);
    for (unsigned i = 0; i < count; ++i)
        if (families[i].kernels[8 * 5 + 1] == chosen) return families[i].name;
    return "unnamed";
}

}  // namespace bench
