# Written by tools/presets/make_presets.py: the factory presets in host program order.
set(PULSKAR_FACTORY_PRESETS
    "resources/presets/Brush Hat.pk16"
    "resources/presets/Closed HH.pk16"
    "resources/presets/Cowbell.pk16"
    "resources/presets/False Drive Kick.pk16"
    "resources/presets/Filter KiCK.pk16"
    "resources/presets/Jazzy Base.pk16"
    "resources/presets/Melodi.pk16"
    "resources/presets/Other HH.pk16"
    "resources/presets/Perc Seq.pk16"
    "resources/presets/Snare.pk16"
    "resources/presets/Transistor 2.pk16"
    "resources/presets/Visionaire Kick.pk16"
    "resources/presets/What.pk16"
)
