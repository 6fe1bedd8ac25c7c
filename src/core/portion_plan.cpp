// Planning a portion and obtaining what it needs (core/portion_plan.h).
#include "core/portion_plan.h"

#include "core/converter.h"

namespace audioconverter {

status reserve_needs(audio_converter *c, const portion_needs &needs) {
    if (needs.joined_bytes > 0 &&
        input_reserve_join(&c->input, c->host, needs.joined_bytes) != status::ok)
        return status::out_of_memory;
    if (plane_set_reserve(c->host, &c->decoded, needs.decoded_frames, c->decoded_plane_count) !=
        status::ok)
        return status::out_of_memory;
    if (resampler_reserve(&c->resampler, c->host, c->decoded, needs.incoming_frames) != status::ok)
        return status::out_of_memory;
    if (input_reserve_leftover(&c->input, c->host, needs.portion_bytes, needs.consumed_bytes) !=
        status::ok)
        return status::out_of_memory;
    if (needs.channel >= 0 && separate_input_grow(&c->separate, c->host, unsigned(needs.channel),
                                                  needs.channel_frames) != status::ok)
        return status::out_of_memory;
    return status::ok;
}

status plan_portion(audio_converter *c, const uint8_t *data, uint32_t byte_count,
                    portion_plan *plan) {
    input_side &in = c->input;
    const uint32_t carried = in.carry_length;
    plan->length = carried + byte_count;
    const bool direct = direct_path_applies(*c);
    // The direct path reads the call's bytes where they lie, behind the
    // carried ones completed into whole frames; every other way (and the
    // direct path when the call's first bytes cannot complete them) decodes
    // the bytes joined behind the carried ones.
    plan->joined = carried > 0 && !(direct && input_runs_behind_carry(
                                                  in, size_rules_for(c->output.format).frame_group,
                                                  data, byte_count, plan->head, &plan->runs));
    if (carried == 0) plan->runs = {{data, nullptr}, {byte_count, 0}, 1};

    portion_needs needs;
    needs.joined_bytes = carried > 0 ? byte_count : 0;
    if (plan->joined) {
        // The carry grows before the bytes can be joined, and packets are
        // counted on the joined bytes; nothing is taken yet.
        if (reserve_needs(c, needs) != status::ok) return status::out_of_memory;
        input_join(&in, data, byte_count);
        plan->runs = {{in.carry, nullptr}, {plan->length, 0}, 1};
        needs.joined_bytes = 0;
    }
    plan->count = input_count_runs(in, plan->runs);
    // Room for the most frames the bytes can hold (packets: as if they had
    // no headers after the first), which the count never exceeds.
    const uint32_t n = input_frames_in(in, plan->length);
    plan->route = direct                                        ? portion_route::direct
                  : c->chunk_frames != 0 && n > c->chunk_frames ? portion_route::chunked
                                                                : portion_route::general;

    // The decoded planes and the room for what the resampler will compute
    // from them: a portion that goes in chunks holds at most a chunk behind
    // what a step keeps. Then the carry of the leftover.
    needs.decoded_frames = plan->route == portion_route::chunked
                               ? c->chunk_frames + resampler_most_kept(c->resampler)
                               : n;
    needs.incoming_frames = n;
    needs.portion_bytes = plan->count.length;
    needs.consumed_bytes = plan->count.consumed;
    return reserve_needs(c, needs);
}

}  // namespace audioconverter
