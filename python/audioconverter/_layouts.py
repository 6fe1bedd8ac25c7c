"""Channel layouts: names and masks, the library's default masks, order maps.

A layout is a channel mask: bit i is set when channel position i is present.
Positions: 0 FL and 1 FR (front pair), 2 FC (centre), 3 LFE (low frequency),
4 BL and 5 BR (back pair), 6 SL and 7 SR (side pair).
"""

LAYOUTS = {
    "mono": 0x01, "centre": 0x04, "center": 0x04, "stereo": 0x03, "2.0": 0x03,
    "2.1": 0x0B, "3.0": 0x07, "3.1": 0x0F, "quad": 0x33, "4.1": 0x3B,
    "5.0": 0x37, "5.1": 0x3F, "6.1": 0x7F, "7.0": 0xF7, "7.1": 0xFF,
}

# The mask the library takes for a channel count when none is given.
DEFAULT_MASKS = {1: 0x01, 2: 0x03, 3: 0x07, 4: 0x33, 5: 0x37, 6: 0x3F, 7: 0xF7, 8: 0xFF}

POSITION_LABELS = ("FL", "FR", "FC", "LFE", "BL", "BR", "SL", "SR")

MONO = LAYOUTS["mono"]      # the front-left position alone, the library's mask for one channel
CENTRE = LAYOUTS["centre"]  # the position a mono mix goes through


def layout_mask(layout):
    """The mask of a layout given by name ("5.1") or as an integer mask."""
    if isinstance(layout, str):
        try:
            return LAYOUTS[layout.lower()]
        except KeyError:
            raise ValueError(f"unknown channel layout {layout!r}; known: {', '.join(LAYOUTS)}") from None
    if isinstance(layout, bool) or not isinstance(layout, int):
        raise TypeError(f"a channel layout is a name or an integer mask, not {type(layout).__name__}")
    if not 0 < layout < 1 << 32:
        raise ValueError(f"a channel mask is a 32-bit value above 0, not {layout}")
    return layout


def channels_in_mask(mask):
    """The channel count of a mask: its set bits among bits 0 to 7."""
    return bin(mask & 0xFF).count("1")


def default_order(mask):
    """The order map the library uses when none is given: the positions
    present are numbered 1, 2, 3, ... from bit 0 upward, the others 0."""
    order, place = [0] * 8, 0
    for position in range(8):
        if mask >> position & 1:
            place += 1
            order[position] = place
    return order


def order_map(order, mask):
    """An order map from either form: all 8 entries of the map (entry i the
    place, 1 to the channel count, of position i; 0 when absent), or one
    place per present position, from position 0 upward."""
    order = [int(v) for v in order]
    if len(order) == 8:
        return order
    present = [p for p in range(8) if mask >> p & 1]
    if len(order) != len(present):
        raise ValueError(f"an order has 8 entries or one per channel ({len(present)}), not {len(order)}")
    full = [0] * 8
    for position, place in zip(present, order):
        full[position] = place
    return full


def positions_by_place(mask, order=None):
    """The channel position that travels at each place of a frame."""
    order = default_order(mask) if order is None else order
    places = {place: position for position, place in enumerate(order) if place > 0}
    return [places[place] for place in sorted(places)]
