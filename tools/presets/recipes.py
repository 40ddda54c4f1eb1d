"""The recipes of the factory sound library.

A recipe is one way of making a sound with this voice: the settings every sound of the recipe shares
(`base`), the settings that move from its first sound to its last (`vary`, first value -> last
value), and its sounds, each with a name and the tags that set it apart. `how` says in a line how
the recipe makes its sound. A sound may also set values of its own (`own`), for the few settings
that do not move along a line.

Values follow the conventions of make_presets.py: plain numbers in the parameters' own units,
strings are choice labels, "on"/"off" switches. Parameters a recipe does not name keep their
defaults. Times, frequencies and rates move geometrically between the ends of a range, everything
else in equal steps. The volume of every sound comes from levels.json, which balance.py measures.
"""

CATEGORIES = ["Kick", "Snare", "Clap", "Hat", "Tom", "Cymbal", "Percussion", "Bass", "FX", "Sequence"]


def steps(pitch=None, vel=None, mod_a=None, mod_b=None):
    """Page A of a pattern (page B repeats it): eight values per lane."""
    return {"pitch": pitch or [60] * 8, "vel": vel or [0.8] * 8,
            "mod_a": mod_a or [0.5] * 8, "mod_b": mod_b or [0.5] * 8}


# What each category plays when the sequencer runs, unless a recipe brings its own pattern.
CATEGORY_PATTERNS = {
    "Kick": steps(vel=[1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.45]),
    "Snare": steps(vel=[0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.3]),
    "Clap": steps(vel=[0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0]),
    "Hat": steps(vel=[1.0, 0.45, 0.75, 0.45, 1.0, 0.45, 0.75, 0.55]),
    "Tom": steps(pitch=[60, 60, 55, 60, 53, 60, 55, 48], vel=[1.0, 0.0, 0.65, 0.0, 0.85, 0.0, 0.6, 0.75]),
    "Cymbal": steps(vel=[1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]),
    "Percussion": steps(vel=[1.0, 0.0, 0.6, 0.8, 0.0, 0.7, 0.0, 0.5]),
    "Bass": steps(pitch=[60, 60, 72, 60, 63, 60, 67, 58], vel=[1.0, 0.55, 0.8, 0.5, 0.9, 0.6, 0.85, 0.6]),
    "FX": steps(vel=[1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]),
    "Sequence": steps(),
}

# The thirteen sounds that came before the library keep everything but gain their filing.
EXISTING_FILING = {
    "Brush Hat": ("Hat", "brush soft swung noise"),
    "Closed HH": ("Hat", "closed metal short bright"),
    "Cowbell": ("Percussion", "cowbell metal two-tone"),
    "False Drive Kick": ("Kick", "driven punchy dirty"),
    "Filter KiCK": ("Kick", "square filtered resonant"),
    "Jazzy Base": ("Bass", "walking pluck warm"),
    "Melodi": ("Sequence", "melodic pluck polymetric fm"),
    "Other HH": ("Hat", "closed metal fm accented"),
    "Perc Seq": ("Sequence", "tuned tom polymetric fm"),
    "Snare": ("Snare", "classic tight noise"),
    "Transistor 2": ("Tom", "electronic sync square"),
    "Visionaire Kick": ("Kick", "sine deep round"),
    "What": ("FX", "talking resonant wah"),
}


def recipe(category, how, tags, base, sounds, vary=None, pattern=None):
    return {"category": category, "how": how, "tags": tags, "base": base, "vary": vary or {},
            "sounds": sounds, "pattern": pattern}


def sound(name, tags, **own):
    return {"name": name, "tags": tags, "own": own}


RECIPES = [
    # ----- kicks ---------------------------------------------------------------------------------
    recipe("Kick", "A sine whose pitch envelope falls fast (squared) from two to three octaves up; "
                   "the amplifier's decay is the body and a short low click the beater.",
           "sine",
           {"vco1Wave": "Sine", "vcoEgShape": "EXP", "vco1Level": 0.95, "vco2Level": 0.0, "cutoff": 2400.0,
            "clickTune": 1400.0, "clickDecay": 0.006, "untz": 0.3, "preDrive": 1.2, "postDrive": 1.5},
           [sound("Sub Boom Kick", "long deep sub boomy"),
            sound("Deep Sine Kick", "deep round long", vco1Freq=36.0, vcoDecay=0.09, clickLevel=0.0),
            sound("Round Kick", "round warm"),
            sound("Punch Kick", "punchy tight"),
            sound("Tight Kick", "short tight dry")],
           vary={"vco1Freq": (41.0, 62.0), "vcaDecay": (0.5, 0.12), "vco1EgAmt": (24.0, 38.0),
                 "vcoDecay": (0.07, 0.022), "clickLevel": (0.08, 0.3)}),

    recipe("Kick", "A triangle dropping two octaves into a pre-drive and post-drive pair that square "
                   "it off, the ladder low-pass taking the fizz away.",
           "driven distorted",
           {"vco1Wave": "Triangle", "vcoEgShape": "EXP", "resonance": 0.2, "vcfEgAmt": 0.3,
            "vcfDecay": 0.12, "clickLevel": 0.3, "clickTune": 2500.0, "clickDecay": 0.008,
            "untz": 0.6, "preTrim": 0.9},
           [sound("Hard Kick", "hard techno", vco1Freq=65.0, vcoDecay=0.02, vcaDecay=0.2, clickLevel=0.5, preDrive=4.0,
                  cutoff=2500.0),
            sound("Distorted Kick", "distorted rough"),
            sound("Gabber Kick", "gabber extreme long", vcaDecay=0.6, cutoff=5500.0, noiseLevel=0.1, noiseDecay=0.05),
            sound("Industrial Kick", "industrial noisy", noiseLevel=0.3, noiseColor=-0.3, noiseDecay=0.08)],
           vary={"vco1Freq": (55.0, 46.0), "vco1EgAmt": (30.0, 40.0), "vcoDecay": (0.03, 0.05),
                 "preDrive": (3.0, 9.0), "postDrive": (1.6, 3.5), "cutoff": (1600.0, 4200.0),
                 "vcaDecay": (0.22, 0.4)}),

    recipe("Kick", "A sine body with a short pitch drop under a loud click and a burst of dark noise "
                   "for the beater, the low-pass closing with the envelope.",
           "acoustic beater",
           {"vco1Wave": "Sine", "vcoEgShape": "EXP", "vco1Level": 0.95, "noiseColor": -0.5,
            "resonance": 0.15, "vcfEgAmt": 0.5, "clickVcfBypass": "on", "untz": -0.2, "postDrive": 3.0},
           [sound("Felt Kick", "soft acoustic warm", vco1Freq=66.0, cutoff=250.0, vcaDecay=0.26),
            sound("Beater Kick", "acoustic beater punchy", clickLevel=0.8, vco1Freq=85.0, vcaDecay=0.12, noiseLevel=0.7, clickTune=3500.0, cutoff=1500.0),
            sound("Wood Kick", "woody knock short")],
           vary={"vco1Freq": (58.0, 78.0), "vco1EgAmt": (12.0, 20.0), "vcoDecay": (0.04, 0.02),
                 "vcaDecay": (0.32, 0.14), "cutoff": (400.0, 1400.0), "vcfDecay": (0.05, 0.03),
                 "noiseLevel": (0.25, 0.55), "noiseDecay": (0.02, 0.012), "clickLevel": (0.25, 0.6),
                 "clickTune": (1800.0, 5000.0), "clickDecay": (0.01, 0.006)}),

    recipe("Kick", "Frequency modulation of VCO 2 by a sine that dives five octaves in a few "
                   "milliseconds: the zap of the attack, then a clean sub tail.",
           "fm zap electro",
           {"vco1Wave": "Sine", "vco2Wave": "Sine", "vcoEgShape": "EXP", "vco1Level": 0.85,
            "seqPitchMod": "VCO 1+2", "cutoff": 6000.0, "untz": 0.4, "preDrive": 1.5},
           [sound("Zap Kick", "zap electro short", vcaDecay=0.18, fmAmount=0.5),
            sound("Laser Kick", "laser electro long")],
           vary={"vco1Freq": (52.0, 45.0), "vco1EgAmt": (48.0, 60.0), "vcoDecay": (0.012, 0.02),
                 "vco2Freq": (90.0, 110.0), "vco2Level": (0.25, 0.35), "vco2EgAmt": (36.0, 48.0),
                 "vco2Decay": (0.015, 0.03), "fmAmount": (0.35, 0.5), "vcaDecay": (0.25, 0.4)}),

    recipe("Kick", "A square an octave apart from a second square, falling together through a "
                   "resonant low-pass whose envelope gives the thump.",
           "square filtered",
           {"vco1Wave": "Square", "vco2Wave": "Square", "vcoEgShape": "EXP", "resonance": 0.55,
            "vcfEgAmt": 0.5, "vcfDecay": 0.07, "clickLevel": 0.15, "clickTune": 2000.0, "untz": 0.3,
            "postDrive": 2.0},
           [sound("Thump Kick", "thump muffled"),
            sound("Box Kick", "boxy hollow")],
           vary={"vco1Freq": (48.0, 60.0), "vco2Freq": (96.0, 121.0), "vco1Level": (0.8, 0.6),
                 "vco2Level": (0.2, 0.4), "vco1EgAmt": (26.0, 20.0), "vco2EgAmt": (26.0, 20.0),
                 "vcoDecay": (0.045, 0.03), "vco2Decay": (0.045, 0.03), "cutoff": (160.0, 320.0),
                 "vcaDecay": (0.36, 0.22)}),

    # ----- snares --------------------------------------------------------------------------------
    recipe("Snare", "Two body partials, a triangle near 180 Hz and a sine near 330 Hz, each dropping a "
                    "semitone or two, under noise as strong as they are that follows its own decay past "
                    "the amplifier, so the wires last as long as the drum.",
           "tonal",
           {"vco1Wave": "Triangle", "vco2Wave": "Sine", "vcoEgShape": "EXP", "vco1Level": 0.16,
            "vco2Level": 0.13, "noiseColor": 0.7, "noiseVcaBypass": "on", "resonance": 0.1,
            "seqPitchMod": "OFF", "clickLevel": 0.2, "clickTune": 3500.0, "clickDecay": 0.005,
            "clickVcfBypass": "on", "preTrim": 2.0, "postDrive": 2.5},
           [sound("Fat Snare", "fat deep body"),
            sound("Analog Snare", "analog classic"),
            sound("Tight Snare", "tight short dry"),
            sound("Piccolo Snare", "piccolo high ringing short", vco1Freq=330.0, vco2Freq=560.0)],
           vary={"vco1Freq": (170.0, 200.0), "vco2Freq": (310.0, 350.0), "vco1EgAmt": (3.0, 2.0),
                 "vco2EgAmt": (2.0, 1.0), "vcoDecay": (0.03, 0.015), "vco2Decay": (0.03, 0.015),
                 "noiseLevel": (0.95, 1.0), "noiseDecay": (0.1, 0.045), "vcaDecay": (0.1, 0.045),
                 "cutoff": (7000.0, 11000.0)}),

    recipe("Snare", "Bright noise over a short two-partial body through the high-pass (which only "
                    "clears the rumble), the noise on its own decay; the gated one's noise is held by "
                    "a square LFO and cut when it turns.",
           "noise bright",
           {"vco1Wave": "Triangle", "vco2Wave": "Sine", "vcoEgShape": "EXP", "vco1Level": 0.35,
            "vco2Level": 0.28, "vcfMode": "HP", "cutoff": 110.0, "noiseColor": 0.5, "noiseLevel": 0.9,
            "noiseVcaBypass": "on", "resonance": 0.1, "seqPitchMod": "OFF", "clickLevel": 0.35,
            "clickTune": 5000.0, "clickDecay": 0.005, "clickVcfBypass": "on"},
           [sound("Crack Snare", "crack bright short"),
            sound("Noise Snare", "noisy", noiseLevel=1.0, vco1Level=0.25, vco2Level=0.2),
            sound("Gated Snare", "gated long held", vco1Level=0.45, noiseDecay=1.0, vcaDecay=0.04, lfoDest="NOISE",
                  lfoWave="SQR", lfoRetrig="on", lfoRate=3.5, lfoAmt=1.0)],
           vary={"vco1Freq": (205.0, 180.0), "vco2Freq": (345.0, 320.0), "vco1EgAmt": (3.0, 2.0),
                 "vcoDecay": (0.02, 0.03), "noiseDecay": (0.05, 0.09), "vcaDecay": (0.05, 0.09)}),

    recipe("Snare", "A sine near 190 Hz and a triangle near 330 Hz for the drum, bright noise as strong "
                    "on its own decay, a resonant low-pass that closes a little with its envelope, and "
                    "the pre-drive for grit.",
           "dirty",
           {"vco1Wave": "Sine", "vco2Wave": "Triangle", "vcoEgShape": "LIN", "vco1Level": 0.24,
            "vco2Level": 0.17, "seqPitchMod": "OFF", "noiseColor": 0.7, "noiseVcaBypass": "on",
            "resonance": 0.35, "vcfEgAmt": 0.3, "noiseVcfMod": 0.2},
           [sound("Lofi Snare", "lofi crunchy"),
            sound("Dirty Snare", "dirty driven"),
            sound("Trap Snare", "trap snappy hard", postDrive=2.0, noiseDecay=0.05, vcaDecay=0.06, cutoff=12000.0)],
           vary={"vco1Freq": (185.0, 215.0), "vco2Freq": (320.0, 370.0), "vco1EgAmt": (2.0, 3.0),
                 "vcoDecay": (0.04, 0.03), "noiseLevel": (0.95, 1.0), "noiseDecay": (0.07, 0.1),
                 "vcaDecay": (0.07, 0.1), "cutoff": (5000.0, 8000.0), "vcfDecay": (0.07, 0.1),
                 "preDrive": (4.0, 2.5)}),

    recipe("Snare", "Noise alone through the high-pass, fading in over the VCA attack and out over "
                    "a long decay: a brush stroke on the head.",
           "brush soft",
           {"vco1Level": 0.0, "vco2Level": 0.0, "noiseLevel": 0.9, "vcfMode": "HP",
            "resonance": 0.1, "seqPitchMod": "OFF"},
           [sound("Brush Snare", "brush jazz swish"),
            sound("Swish Snare", "swish airy long")],
           vary={"noiseColor": (-0.1, 0.3), "cutoff": (1500.0, 3000.0), "vcaEg": (0.25, 0.45),
                 "vcaDecay": (0.18, 0.35), "noiseDecay": (0.25, 0.5), "untz": (0.3, 0.5)}),

    recipe("Snare", "A rim shot: two squares at an odd interval ringing through a tight resonant "
                    "band of the low-pass, a hard click on top.",
           "rim",
           {"vco1Wave": "Square", "vco2Wave": "Square", "vco1Level": 0.45, "vco2Level": 0.45,
            "seqPitchMod": "OFF", "noiseLevel": 0.4, "noiseColor": 0.6, "noiseDecay": 0.02,
            "resonance": 0.55, "vcfEgAmt": 0.2, "vcfDecay": 0.03, "clickLevel": 0.6,
            "clickTune": 6000.0, "clickDecay": 0.005, "clickVcfBypass": "on", "untz": -0.5,
            "postDrive": 4.0},
           [sound("Rim Snare", "rim short hard"),
            sound("Side Stick Snare", "stick rim dry", cutoff=3600.0)],
           vary={"vco1Freq": (455.0, 380.0), "vco2Freq": (1210.0, 870.0), "cutoff": (2600.0, 1900.0),
                 "vcaDecay": (0.012, 0.011), "noiseDecay": (0.012, 0.012)}),

    # ----- claps ---------------------------------------------------------------------------------
    recipe("Clap", "The hand clap of the classic machines: noise in three or four bursts about 10 ms "
                   "apart through the state-variable band-pass near 1 kHz (Q about 2), the last burst "
                   "falling on the noise's own decay past the amplifier, which carries only the click.",
           "analog",
           {"vco1Level": 0.0, "vco2Level": 0.0, "noiseLevel": 0.9, "noiseColor": 0.0, "vcfBandPass": "on",
            "resonance": 0.5, "seqPitchMod": "OFF", "noiseVcaBypass": "on", "vcaDecay": 0.01,
            "clickLevel": 0.15, "clickTune": 1500.0, "clickDecay": 0.005, "preTrim": 2.0, "preDrive": 1.5,
            "postDrive": 3.0},
           [sound("Analog Clap", "analog classic", noiseBursts="4", cutoff=960.0),
            sound("Dry Clap", "dry short tight", noiseBursts="3", noiseDecay=0.016),
            sound("Hollow Clap", "hollow dark", cutoff=820.0, noiseBursts="3", noiseColor=-0.4),
            sound("Room Clap", "room long wide", noiseBursts="4", lfoDest="PAN", lfoWave="TRI", lfoRetrig="on",
                  lfoRate=3.0, lfoAmt=0.5)],
           vary={"cutoff": (1050.0, 900.0), "noiseBurstSpacing": (0.0105, 0.012), "noiseDecay": (0.03, 0.05)}),

    recipe("Clap", "A brighter, looser clap: the bursts through a wider band-pass higher up, their "
                   "spacing from a tight snap to a spread-out flam of hands.",
           "bright",
           {"vco1Level": 0.0, "vco2Level": 0.0, "noiseLevel": 0.9, "noiseColor": 0.0, "vcfBandPass": "on",
            "resonance": 0.35, "seqPitchMod": "OFF", "noiseVcaBypass": "on", "vcaDecay": 0.01,
            "clickLevel": 0.15, "clickTune": 2500.0, "clickDecay": 0.005, "preTrim": 2.0, "postDrive": 3.5},
           [sound("Snap Clap", "snap short", resonance=0.6, noiseColor=0.1, cutoff=1200.0, noiseBurstSpacing=0.0085, noiseBursts="3"),
            sound("Bright Clap", "bright crisp", noiseColor=0.1, noiseBursts="4"),
            sound("Flam Clap", "flam stutter", noiseBursts="4", cutoff=1320.0),
            sound("Crowd Clap", "wide long loose", cutoff=1300.0, noiseBurstSpacing=0.014, noiseBursts="4", lfoDest="PAN", lfoWave="TRI", lfoRetrig="on",
                  lfoRate=4.0, lfoAmt=0.6)],
           vary={"cutoff": (1350.0, 1150.0), "noiseBurstSpacing": (0.008, 0.0135), "noiseDecay": (0.02, 0.05)}),

    recipe("Clap", "A ringing clap: the bursts through a narrow band-pass that rings at its centre, "
                   "driven for weight; from a tight electro clap to a big one with a long tail.",
           "resonant",
           {"vco1Level": 0.0, "vco2Level": 0.0, "noiseLevel": 0.9, "noiseColor": 0.1, "vcfBandPass": "on",
            "seqPitchMod": "OFF", "noiseVcaBypass": "on", "vcaDecay": 0.01, "clickLevel": 0.2,
            "clickTune": 2000.0, "clickDecay": 0.005, "preTrim": 1.5, "preDrive": 3.0, "postDrive": 2.0},
           [sound("Electro Clap", "electro tight", noiseBursts="3"),
            sound("Ring Clap", "ringing tonal", noiseBursts="4"),
            sound("Big Clap", "big long", noiseBursts="4")],
           vary={"cutoff": (1250.0, 950.0), "resonance": (0.65, 0.75), "noiseBurstSpacing": (0.009, 0.0125),
                 "noiseDecay": (0.025, 0.05)}),

    # ----- hats ----------------------------------------------------------------------------------
    recipe("Hat", "VCO 1's six metallic partials with bright noise through the high-pass, cut off "
                  "by a very short decay.",
           "closed metal",
           {"vco1Wave": "Metal", "seqPitchMod": "OFF", "vcfMode": "HP", "noiseColor": 0.6,
            "clickVcfBypass": "on", "clickTune": 8000.0, "clickDecay": 0.005, "untz": -0.4,
            "postDrive": 2.0},
           [sound("Tick Hat", "tick tiny short"),
            sound("Tight Hat", "tight short dry", noiseLevel=0.3, resonance=0.55, cutoff=6000.0, vcaDecay=0.03,
                  vco1Freq=640.0),
            sound("Analog Closed Hat", "analog classic", cutoff=7000.0, resonance=0.3),
            sound("Dark Closed Hat", "dark warm", cutoff=3000.0, resonance=0.5)],
           vary={"vco1Freq": (560.0, 330.0), "vco1Level": (0.85, 0.8), "noiseLevel": (0.8, 0.45),
                 "noiseDecay": (0.015, 0.06), "cutoff": (9500.0, 4500.0), "resonance": (0.1, 0.35),
                 "vcaDecay": (0.018, 0.07), "clickLevel": (0.25, 0.05)}),

    recipe("Hat", "The six metallic partials through the high-pass with a long decay: an open hat; "
                  "noise keeps its sizzle going.",
           "open metal",
           {"vco1Wave": "Metal", "seqPitchMod": "OFF", "vcfMode": "HP", "noiseColor": 0.5,
            "untz": 0.2},
           [sound("Open Hat", "open classic"),
            sound("Bright Open Hat", "open bright"),
            sound("Long Open Hat", "open long washy", vcaDecay=0.7, noiseDecay=0.8)],
           vary={"vco1Freq": (400.0, 520.0), "vco1Level": (0.7, 0.55), "noiseLevel": (0.45, 0.6),
                 "noiseDecay": (0.15, 0.45), "cutoff": (6500.0, 8500.0), "resonance": (0.25, 0.15),
                 "vcaDecay": (0.15, 0.4)}),

    recipe("Hat", "The metallic partials ring-modulated by FM from VCO 2's square, through the "
                  "high-pass: a clangy, trashy hat.",
           "fm trashy",
           {"vco1Wave": "Metal", "vco2Wave": "Square", "seqPitchMod": "OFF", "vcfMode": "HP",
            "noiseColor": 0.8, "noiseLevel": 0.4, "resonance": 0.3, "preDrive": 2.0},
           [sound("Trash Hat", "trashy dirty", cutoff=3500.0, vcaDecay=0.13, preDrive=4.0),
            sound("Clank Hat", "clangy tuned")],
           vary={"vco1Freq": (480.0, 720.0), "vco2Freq": (1630.0, 1150.0), "vco2Level": (0.3, 0.45),
                 "fmAmount": (0.3, 0.5), "noiseDecay": (0.04, 0.06), "cutoff": (5000.0, 7000.0),
                 "vcaDecay": (0.06, 0.1)}),

    recipe("Hat", "A pedal hat: metal and noise rising over a few milliseconds of VCA attack, "
                  "closing soft on a short decay.",
           "pedal",
           {"vco1Wave": "Metal", "seqPitchMod": "OFF", "vcfMode": "HP", "noiseColor": 0.3,
            "noiseLevel": 0.55, "resonance": 0.2, "untz": 0.4},
           [sound("Pedal Hat", "pedal soft chick", vcaEg=0.2, cutoff=3800.0, resonance=0.6),
            sound("Chick Hat", "chick short soft", vcaEg=0.35, cutoff=3200.0, noiseLevel=0.8, vco1Level=0.3, vcaDecay=0.05,
                  noiseColor=-0.2)],
           vary={"vco1Freq": (380.0, 460.0), "vco1Level": (0.6, 0.5), "vcaEg": (0.08, 0.04),
                 "noiseDecay": (0.05, 0.03), "cutoff": (5200.0, 6200.0), "vcaDecay": (0.06, 0.045)}),

    recipe("Hat", "Filtered white noise alone, shaken by the noise modulating its high-pass cutoff: "
                  "a hat with no metal in it.",
           "noise",
           {"vco1Level": 0.0, "vco2Level": 0.0, "seqPitchMod": "OFF", "vcfMode": "HP",
            "noiseLevel": 0.95, "resonance": 0.3, "noiseVcfMod": 0.25},
           [sound("Noise Hat", "noise bright short"),
            sound("Sand Hat", "sandy grainy")],
           vary={"noiseColor": (0.7, 0.2), "cutoff": (8000.0, 5000.0), "noiseDecay": (0.03, 0.08),
                 "vcaDecay": (0.035, 0.09)}),

    # ----- toms ----------------------------------------------------------------------------------
    recipe("Tom", "A triangle whose pitch sags a few semitones over a linear envelope, a touch of "
                  "dark noise for the stick, gone within a quarter of a second.",
           "analog triangle",
           {"vco1Wave": "Triangle", "vcoEgShape": "LIN", "vco1Level": 0.95, "vco2Level": 0.0, "noiseLevel": 0.12,
            "noiseColor": -0.4, "noiseDecay": 0.02, "cutoff": 3000.0, "resonance": 0.1,
            "clickLevel": 0.12, "clickTune": 2500.0, "clickDecay": 0.006, "untz": 0.2, "postDrive": 3.0},
           [sound("Floor Tom", "low floor deep"),
            sound("Low Tom", "low warm"),
            sound("Mid Tom", "mid classic"),
            sound("High Tom", "high short")],
           vary={"vco1Freq": (72.0, 190.0), "vco1EgAmt": (2.5, 1.8), "vcoDecay": (0.12, 0.07),
                 "vcaDecay": (0.085, 0.05)}),

    recipe("Tom", "A sine that snaps down a few semitones on a squared envelope, with the click as "
                  "the stick: the electronic disco tom.",
           "sine electronic",
           {"vco1Wave": "Sine", "vcoEgShape": "EXP", "vco1Level": 0.95, "vco2Level": 0.0, "cutoff": 5000.0,
            "clickLevel": 0.45, "clickTune": 4500.0, "clickDecay": 0.008, "untz": 0.3, "postDrive": 1.5},
           [sound("Syn Tom Low", "synth low disco"),
            sound("Syn Tom Mid", "synth mid disco"),
            sound("Syn Tom High", "synth high disco")],
           vary={"vco1Freq": (90.0, 210.0), "vco1EgAmt": (7.0, 5.0), "vcoDecay": (0.02, 0.015),
                 "vcaDecay": (0.095, 0.07)}),

    recipe("Tom", "Two triangles a ninth apart, VCO 2 frequency-modulated by VCO 1 and both sagging "
                  "a little, through a resonant low-pass: a pitched, hollow tom; two of them ring on.",
           "fm hollow",
           {"vco1Wave": "Triangle", "vco2Wave": "Triangle", "vcoEgShape": "LIN", "vco1Level": 0.8,
            "vco2Level": 0.4, "fmAmount": 0.25, "postDrive": 3.5, "resonance": 0.4, "vcfEgAmt": 0.3, "vcfDecay": 0.15,
            "noiseLevel": 0.1, "noiseDecay": 0.03},
           [sound("Long Hollow Tom", "hollow low long", vcaDecay=0.2),
            sound("Log Tom", "woody mid", vcaDecay=0.08),
            sound("Long Tuned Tom", "tuned high ringing long", vcaDecay=0.17)],
           vary={"vco1Freq": (95.0, 160.0), "vco2Freq": (213.0, 360.0), "vco1EgAmt": (2.0, 1.5),
                 "vco2EgAmt": (2.0, 1.5), "vcoDecay": (0.15, 0.1), "vco2Decay": (0.15, 0.1),
                 "cutoff": (700.0, 1400.0)}),

    # ----- cymbals -------------------------------------------------------------------------------
    recipe("Cymbal", "The six metallic partials and bright noise through the high-pass with a long "
                     "decay; the noise outlasts the metal's bite.",
           "crash",
           {"vco1Wave": "Metal", "seqPitchMod": "OFF", "vcfMode": "HP", "noiseColor": 0.4,
            "resonance": 0.1, "untz": 0.3, "clickLevel": 0.2, "clickTune": 6000.0,
            "clickVcfBypass": "on"},
           [sound("Splash Cymbal", "splash short bright"),
            sound("Crash Cymbal", "crash classic"),
            sound("Wide Crash", "crash long wide", cutoff=2400.0, noiseDecay=1.2, vcaDecay=0.95, lfoDest="PAN", lfoWave="TRI", lfoRetrig="on", lfoRate=2.5,
                  lfoAmt=0.6)],
           vary={"vco1Freq": (620.0, 420.0), "vco1Level": (0.55, 0.45), "noiseLevel": (0.6, 0.75),
                 "noiseDecay": (0.3, 1.0), "cutoff": (6000.0, 3600.0), "vcaDecay": (0.35, 0.75)}),

    recipe("Cymbal", "A ride: the metallic partials at a low tuning through a gently resonant "
                     "high-pass, little noise, a long even decay and a tick on the attack.",
           "ride",
           {"vco1Wave": "Metal", "seqPitchMod": "OFF", "vcfMode": "HP", "noiseColor": 0.7,
            "noiseLevel": 0.2, "untz": 0.1, "clickVcfBypass": "on", "clickTune": 7000.0,
            "clickDecay": 0.005},
           [sound("Ride Cymbal", "ride ping long"),
            sound("Ride Bell", "ride bell tuned")],
           vary={"vco1Freq": (300.0, 780.0), "vco1Level": (0.7, 0.8), "noiseDecay": (0.6, 0.2),
                 "cutoff": (3000.0, 1800.0), "resonance": (0.3, 0.5), "vcaDecay": (0.75, 0.5),
                 "clickLevel": (0.3, 0.1)}),

    recipe("Cymbal", "The metallic partials frequency-modulated by a square on VCO 2 and pushed "
                     "through the pre-drive before the high-pass: a china and a trashy crash.",
           "china trashy",
           {"vco1Wave": "Metal", "vco2Wave": "Square", "seqPitchMod": "OFF", "vcfMode": "HP",
            "noiseColor": 0.6, "noiseLevel": 0.5, "fmAmount": 0.4, "preDrive": 3.0,
            "resonance": 0.2, "untz": 0.4},
           [sound("China Cymbal", "china harsh"),
            sound("Trash Crash", "trashy dirty long", noiseDecay=0.6, vcaDecay=1.0)],
           vary={"vco1Freq": (520.0, 380.0), "vco2Freq": (1330.0, 970.0), "vco2Level": (0.35, 0.3),
                 "noiseDecay": (0.4, 0.8), "cutoff": (4200.0, 3000.0), "vcaDecay": (0.55, 0.8)}),

    # ----- percussion ----------------------------------------------------------------------------
    recipe("Percussion", "Two detuned squares at a non-harmonic interval through a resonant "
                         "low-pass peak, short: a cowbell or an agogo.",
           "metal bell",
           {"vco1Wave": "Square", "vco2Wave": "Square", "vco1Level": 0.55, "vco2Level": 0.55,
            "seqPitchMod": "OFF", "resonance": 0.45, "vcfEgAmt": 0.2, "vcfDecay": 0.05,
            "clickLevel": 0.1, "clickTune": 4000.0, "clickDecay": 0.005, "untz": -0.6,
            "preDrive": 1.5},
           [sound("Deep Cowbell", "cowbell low dark"),
            sound("Agogo Low", "agogo mid"),
            sound("Agogo High", "agogo bright short")],
           vary={"vco1Freq": (410.0, 920.0), "vco2Freq": (610.0, 1380.0), "cutoff": (1800.0, 4800.0),
                 "vcaDecay": (0.2, 0.09)}),

    recipe("Percussion", "A block of wood: a triangle with a quick small pitch drop and a sharp click, "
                         "barely any decay; from the low, hollow temple block up to the clave's "
                         "bright 2.5 kHz knock, gone in 30 ms.",
           "wood short",
           {"vco1Wave": "Triangle", "vco1Level": 0.95, "vco2Level": 0.0, "seqPitchMod": "OFF",
            "vcoEgShape": "EXP", "postDrive": 1.8, "cutoff": 6000.0, "clickLevel": 0.35, "clickTune": 5000.0, "clickDecay": 0.005,
            "clickVcfBypass": "on", "untz": -0.3},
           [sound("Temple Block", "wood hollow low"),
            sound("Woodblock", "wood block dry"),
            sound("Clave", "clave bright high", vco1Wave="Square", vco1Freq=833.0, vcfMode="HP", cutoff=2500.0,
                  resonance=0.75)],
           vary={"vco1Freq": (560.0, 1900.0), "vco1EgAmt": (5.0, 2.0), "vcoDecay": (0.01, 0.01),
                 "vcaDecay": (0.05, 0.012)}),

    recipe("Percussion", "A rim click: a square with a tiny pitch kick through a tight resonant "
                         "band of the high-pass, almost all attack.",
           "rim click",
           {"vco1Wave": "Square", "vco1Level": 0.9, "vco2Level": 0.0, "seqPitchMod": "OFF",
            "vcoEgShape": "EXP", "vcfMode": "HP", "resonance": 0.6, "clickLevel": 0.25, "clickTune": 7000.0,
            "clickDecay": 0.005, "clickVcfBypass": "on", "noiseLevel": 0.3, "noiseColor": 0.5,
            "noiseDecay": 0.01},
           [sound("Rim Click", "rim click tight"),
            sound("Stick Click", "stick dry tiny")],
           vary={"vco1Freq": (520.0, 800.0), "vco1EgAmt": (12.0, 7.0), "vcoDecay": (0.012, 0.01),
                 "cutoff": (900.0, 1700.0), "vcaDecay": (0.018, 0.013), "postDrive": (4.0, 3.0)}),

    recipe("Percussion", "A conga or bongo: a sine with a short upward blip of pitch settling down, "
                         "a little noise for the palm, a medium decay.",
           "hand drum",
           {"vco1Wave": "Sine", "vco2Level": 0.0, "seqPitchMod": "OFF", "vcoEgShape": "EXP",
            "noiseLevel": 0.2, "noiseColor": 0.2, "noiseDecay": 0.01, "cutoff": 4000.0,
            "clickLevel": 0.2, "clickTune": 3000.0, "clickDecay": 0.005, "untz": 0.2},
           [sound("Low Conga", "conga low"),
            sound("Open Conga", "conga open"),
            sound("Slap Conga", "conga slap", noiseLevel=0.5, clickLevel=0.45),
            sound("Bongo", "bongo high short")],
           vary={"vco1Freq": (190.0, 420.0), "vco1EgAmt": (4.0, 3.0), "vcoDecay": (0.02, 0.012),
                 "vcaDecay": (0.28, 0.1)}),

    recipe("Percussion", "A shaker or cabasa: bright noise through the high-pass swelling in over "
                         "the VCA attack, a short tail.",
           "shaker noise",
           {"vco1Level": 0.0, "vco2Level": 0.0, "seqPitchMod": "OFF", "vcfMode": "HP",
            "noiseLevel": 0.95, "resonance": 0.15, "untz": 0.5, "postDrive": 2.0},
           [sound("Shaker", "shaker soft", vcaEg=0.7, vcaDecay=0.12, cutoff=3000.0),
            sound("Cabasa", "cabasa bright short"),
            sound("Maracas", "maracas dry")],
           vary={"noiseColor": (0.2, 0.7), "cutoff": (4000.0, 7500.0), "vcaEg": (0.35, 0.15),
                 "noiseDecay": (0.08, 0.04), "vcaDecay": (0.06, 0.03)}),

    recipe("Percussion", "A tambourine: the metallic partials and noise through the high-pass, "
                         "their jingle kept alive by the noise shaking the cutoff.",
           "jingle metal",
           {"vco1Wave": "Metal", "seqPitchMod": "OFF", "vcfMode": "HP", "noiseLevel": 0.6,
            "noiseColor": 0.5, "noiseVcfMod": 0.3, "resonance": 0.3, "vcaEg": 0.03, "postDrive": 1.8},
           [sound("Tambourine", "tambourine jingle"),
            sound("Jingle Stick", "jingle short")],
           vary={"vco1Freq": (700.0, 900.0), "vco1Level": (0.5, 0.4), "cutoff": (5500.0, 7000.0),
                 "noiseDecay": (0.12, 0.06), "vcaDecay": (0.16, 0.08)}),

    recipe("Percussion", "A bell-like ting: two sines at the ratio of a struck bar, the upper one "
                         "frequency-modulated a little, ringing long.",
           "bell tuned",
           {"vco1Wave": "Sine", "vco2Wave": "Sine", "seqPitchMod": "VCO 1+2", "vco1Level": 0.55,
            "vco2Level": 0.4, "fmAmount": 0.08, "cutoff": 9000.0, "untz": -0.2,
            "clickLevel": 0.1, "clickTune": 6000.0, "clickDecay": 0.005},
           [sound("Ting", "ting high long"),
            sound("Glass Bar", "glass bar mid")],
           vary={"vco1Freq": (700.0, 520.0), "vco2Freq": (1929.0, 1433.0), "vcaDecay": (0.8, 0.55)}),

    # ----- basses --------------------------------------------------------------------------------
    recipe("Bass", "A sine sub bass played by the sequencer's pitch lane, a small pitch drop on each "
                   "note for definition.",
           "sub sine",
           {"vco1Wave": "Sine", "vco2Level": 0.0, "vcoEgShape": "EXP", "vco1EgAmt": 5.0,
            "vcoDecay": 0.015, "cutoff": 2000.0, "untz": 0.4, "preDrive": 1.3},
           [sound("Sub Bass", "sub deep long"),
            sound("Round Sub Bass", "sub round short")],
           vary={"vco1Freq": (55.0, 65.4), "vcaDecay": (0.45, 0.25)},
           pattern=steps(pitch=[60, 60, 67, 60, 58, 60, 65, 55], vel=[1.0, 0.0, 0.8, 0.6, 0.9, 0.0, 0.8, 0.7])),

    recipe("Bass", "A square through a resonant ladder low-pass whose envelope snaps open on each "
                   "step; mod lane A sets the accent of the sweep per step, the pitch lane plays "
                   "the line.",
           "acid resonant",
           {"vco1Wave": "Square", "vco2Level": 0.0, "vcoEgShape": "EXP", "vcfEgAmt": 0.55,
            "velVcfDecaySens": 0.3, "modADest": "VCF EG", "modASteps": "5", "preDrive": 2.2,
            "untz": 0.2},
           [sound("Acid Bass", "acid squelch"),
            sound("Squelch Bass", "acid bright long")],
           vary={"vco1Freq": (65.4, 55.0), "cutoff": (260.0, 380.0), "resonance": (0.75, 0.85),
                 "vcfDecay": (0.18, 0.3), "vcaDecay": (0.3, 0.45)},
           pattern=steps(pitch=[60, 72, 60, 63, 60, 70, 72, 67], vel=[1.0, 0.6, 0.8, 1.0, 0.6, 0.9, 0.7, 0.8],
                         mod_a=[0.9, 0.3, 0.5, 0.8, 0.2, 0.5, 0.5, 0.5])),

    recipe("Bass", "Two squares a few cents apart beating against each other through the low-pass, "
                   "the pitch lane playing a minor line.",
           "detuned thick",
           {"vco1Wave": "Square", "vco2Wave": "Square", "vco1Level": 0.5, "vco2Level": 0.5,
            "resonance": 0.3, "vcfEgAmt": 0.35, "vcfDecay": 0.3, "preDrive": 1.8, "untz": 0.3},
           [sound("Detuned Bass", "thick detuned"),
            sound("Growl Bass", "growl dark driven", postDrive=2.0)],
           vary={"vco1Freq": (55.0, 49.0), "vco2Freq": (55.6, 49.7), "cutoff": (600.0, 420.0),
                 "vcaDecay": (0.45, 0.6)}),

    recipe("Bass", "FM bass: a sine on VCO 2 modulated by a triangle on VCO 1 an octave down, the "
                   "FM depth stepped per note by mod lane B.",
           "fm digital",
           {"vco1Wave": "Triangle", "vco2Wave": "Sine", "vco1Level": 0.45, "vco2Level": 0.6,
            "vco2EgAmt": 3.0, "vco2Decay": 0.03, "modBDest": "FM AMT", "modBSteps": "3",
            "cutoff": 3000.0, "untz": 0.2},
           [sound("FM Bass", "fm punchy"),
            sound("Rubber Bass", "fm round bouncy")],
           vary={"vco1Freq": (55.0, 65.4), "vco2Freq": (110.0, 130.8), "fmAmount": (0.35, 0.2),
                 "vcaDecay": (0.3, 0.4)},
           pattern=steps(pitch=[60, 60, 63, 60, 67, 60, 70, 58], vel=[1.0, 0.5, 0.8, 0.6, 1.0, 0.5, 0.8, 0.6],
                         mod_b=[0.7, 0.3, 0.5, 0.7, 0.3, 0.5, 0.5, 0.5])),

    recipe("Bass", "Hard sync: VCO 2 synced to VCO 1 with its own pitch envelope sweeping the "
                   "harmonics down on every note of the pitch lane.",
           "sync bright",
           {"vco1Wave": "Square", "vco2Wave": "Square", "vco1Level": 0.3, "vco2Level": 0.55,
            "hardSync": "on", "vco2Decay": 0.08, "resonance": 0.2, "cutoff": 2400.0,
            "vcfEgAmt": 0.2, "vcfDecay": 0.15},
           [sound("Sync Bass", "sync bright"),
            sound("Donk Bass", "donk short bouncy")],
           vary={"vco1Freq": (55.0, 65.4), "vco2Freq": (130.0, 180.0), "vco2EgAmt": (19.0, 24.0),
                 "vcaDecay": (0.35, 0.2)}),

    # ----- effects -------------------------------------------------------------------------------
    recipe("FX", "A zap: a square whose pitch envelope dives four to five octaves, fast, through an "
                 "open filter.",
           "zap laser",
           {"vco1Wave": "Square", "vco1Level": 0.9, "vco2Level": 0.0, "vcoEgShape": "EXP",
            "seqPitchMod": "OFF", "cutoff": 9000.0, "resonance": 0.2},
           [sound("Zap", "zap short"),
            sound("Laser", "laser long"),
            sound("Pew", "laser tiny high", postDrive=3.0, vcoDecay=0.03, vcaDecay=0.04)],
           vary={"vco1Freq": (110.0, 300.0), "vco1EgAmt": (54.0, 40.0), "vcoDecay": (0.04, 0.12),
                 "vcaDecay": (0.15, 0.2)}),

    recipe("FX", "A riser: a negative pitch envelope starts the sine and square low and slides "
                 "them up to their pitch over a long decay, the low-pass opening with them.",
           "riser sweep",
           {"vco1Wave": "Sine", "vco2Wave": "Square", "vco1Level": 0.5, "vco2Level": 0.3,
            "vcoEgShape": "LOG", "seqPitchMod": "OFF", "resonance": 0.5, "vcfEgAmt": -0.6,
            "vcaEg": 1.0, "untz": 0.8},
           [sound("Riser", "riser up long", vcaDecay=1.0, vcoDecay=0.2, vco2Decay=0.2),
            sound("Slide Up", "slide up short", vcaDecay=1.0, vcoDecay=0.2, vco2Decay=0.2)],
           vary={"vco1Freq": (880.0, 660.0), "vco2Freq": (1320.0, 990.0), "vco1EgAmt": (-36.0, -24.0),
                 "vco2EgAmt": (-36.0, -24.0), "vcoDecay": (1.2, 0.4), "vco2Decay": (1.2, 0.4),
                 "cutoff": (5000.0, 3000.0), "vcfDecay": (1.5, 0.5), "vcaDecay": (0.75, 0.4)}),

    recipe("FX", "A noise sweep: white noise through a resonant filter whose envelope or LFO moves "
                 "the cutoff across the spectrum.",
           "noise sweep",
           {"vco1Level": 0.0, "vco2Level": 0.0, "seqPitchMod": "OFF", "noiseLevel": 0.9,
            "resonance": 0.7, "untz": 0.6},
           [sound("Noise Sweep Down", "sweep down whoosh", vcfEgAmt=1.0, cutoff=200.0),
            sound("Wind Sweep", "wind slow", lfoDest="CUTOFF", lfoWave="TRI", lfoRetrig="on",
                  lfoRate=1.2, lfoAmt=0.35, cutoff=900.0, vcaEg=1.0, preDrive=6.0, postDrive=2.0),
            sound("Whoosh Up", "whoosh up", vcfMode="HP", vcfEgAmt=-1.0, cutoff=9000.0, vcaEg=0.8)],
           vary={"noiseColor": (0.0, 0.3), "noiseDecay": (1.0, 1.4), "vcfDecay": (0.7, 1.2),
                 "vcaDecay": (0.8, 0.75)}),

    recipe("FX", "A siren or alarm: the LFO swings the pitch of two squares, a triangle wave for "
                 "the siren and a square for the alarm.",
           "siren pitch lfo",
           {"vco1Wave": "Square", "vco2Wave": "Square", "vco1Level": 0.45, "vco2Level": 0.3,
            "seqPitchMod": "OFF", "lfoDest": "PITCH", "lfoRetrig": "on", "cutoff": 3500.0,
            "resonance": 0.3, "untz": 0.9},
           [sound("Siren", "siren slow", lfoWave="TRI"),
            sound("Alarm", "alarm fast beeping", lfoWave="SQR", lfoDest="VCO1 LVL", lfoAmt=1.0, vco2Level=0.0,
                  vcaDecay=0.9)],
           vary={"vco1Freq": (520.0, 880.0), "vco2Freq": (523.0, 1320.0), "lfoRate": (3.0, 8.0),
                 "lfoAmt": (0.12, 0.06), "vcaDecay": (0.7, 0.55)}),

    recipe("FX", "Bubbles and drops: a sine with a pitch envelope that rises instead of falling, "
                 "short and resonant.",
           "water drop",
           {"vco1Wave": "Sine", "vco1Level": 0.95, "vco2Level": 0.0, "vcoEgShape": "EXP",
            "seqPitchMod": "OFF", "cutoff": 6000.0, "untz": -0.4, "postDrive": 2.5},
           [sound("Water Drop", "drop water short"),
            sound("Bubble", "bubble blip")],
           vary={"vco1Freq": (1400.0, 900.0), "vco1EgAmt": (-14.0, -20.0), "vcoDecay": (0.03, 0.06),
                 "vcaDecay": (0.08, 0.12)}),

    recipe("FX", "A robot: frequency modulation with a sample-and-hold LFO stepping the FM depth "
                 "and the cutoff every few milliseconds.",
           "robot random",
           {"vco1Wave": "Square", "vco2Wave": "Sine", "vco1Level": 0.35, "vco2Level": 0.55,
            "seqPitchMod": "OFF", "fmAmount": 0.4, "lfoWave": "SH", "lfoRetrig": "on",
            "lfoDest": "FM AMT", "lfoAmt": 0.3, "resonance": 0.5, "vcfEgAmt": 0.3, "untz": 0.7},
           [sound("Robot Chatter", "robot chatter"),
            sound("Data Burst", "data digital short")],
           vary={"vco1Freq": (140.0, 420.0), "vco2Freq": (560.0, 1180.0), "lfoRate": (14.0, 20.0),
                 "cutoff": (1500.0, 4000.0), "vcaDecay": (0.7, 0.4)}),

    # ----- sequences -----------------------------------------------------------------------------
    recipe("Sequence", "A tom-and-kick groove from one triangle: the pitch lane (6 steps) walks "
                       "the drum around, the velocity lane (8) accents it, mod lane A (5) opens "
                       "the filter on some hits.",
           "groove polymetric drums",
           {"vco1Wave": "Triangle", "vco1Level": 0.95, "vco2Level": 0.0, "vcoEgShape": "EXP", "vco1Freq": 65.0,
            "vco1EgAmt": 18.0, "vcoDecay": 0.05, "cutoff": 900.0, "resonance": 0.3,
            "vcfEgAmt": 0.4, "vcfDecay": 0.1, "vcaDecay": 0.25, "clickLevel": 0.2,
            "clickTune": 2500.0, "clickDecay": 0.006, "pitchSteps": "6", "velSteps": "8",
            "modADest": "CUTOFF", "modASteps": "5", "untz": 0.3},
           [sound("Tom Groove", "toms groove")],
           pattern=steps(pitch=[60, 60, 67, 60, 72, 55, 60, 60], vel=[1.0, 0.4, 0.7, 1.0, 0.5, 0.8, 0.45, 0.9],
                         mod_a=[0.5, 0.8, 0.3, 0.65, 0.5, 0.5, 0.5, 0.5])),

    recipe("Sequence", "A metal roll: the hat's six partials stepped through the high-pass, mod "
                       "lane A (3 steps) lengthening every third hit, mod lane B (5) detuning the "
                       "metal, velocity accents on a 7-step lane.",
           "hats roll metal polymetric",
           {"vco1Wave": "Metal", "vco1Freq": 440.0, "vco1Level": 0.7, "seqPitchMod": "OFF",
            "vcfMode": "HP", "cutoff": 6500.0, "resonance": 0.2, "noiseLevel": 0.5,
            "noiseColor": 0.6, "noiseDecay": 0.04, "vcaDecay": 0.05, "untz": -0.3,
            "velSteps": "7", "modADest": "VCA DEC", "modASteps": "3", "modBDest": "VCO1 PITCH",
            "modBSteps": "5", "clockMult": "2x", "postDrive": 2.5},
           [sound("Metal Roll", "hats roll fast")],
           pattern=steps(vel=[1.0, 0.35, 0.55, 0.8, 0.35, 0.6, 0.4, 0.8],
                         mod_a=[0.75, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5],
                         mod_b=[0.5, 0.53, 0.47, 0.55, 0.5, 0.5, 0.5, 0.5])),

    recipe("Sequence", "A bell arpeggio: two sines in FM, the pitch lane (5 steps) against the "
                       "velocity lane (8) and a slow LFO on the FM depth that brightens and darkens "
                       "the bells.",
           "bells arpeggio fm",
           {"vco1Wave": "Sine", "vco2Wave": "Sine", "vco1Freq": 523.3, "vco2Freq": 1308.0,
            "vco1Level": 0.5, "vco2Level": 0.4, "fmAmount": 0.15, "cutoff": 8000.0,
            "vcaDecay": 0.35, "untz": -0.2, "pitchSteps": "5", "velSteps": "8",
            "lfoDest": "FM AMT", "lfoWave": "TRI", "lfoRate": 0.2, "lfoAmt": 0.15},
           [sound("Bell Arp", "bells melodic arpeggio")],
           pattern=steps(pitch=[60, 67, 72, 64, 69, 60, 60, 60], vel=[1.0, 0.5, 0.7, 0.55, 0.85, 0.5, 0.7, 0.6])),

    recipe("Sequence", "A broken beat from one voice: the pitch lane (7) swaps the body from kick to "
                       "snare height, mod lane A (4) brings the noise in on the high steps, mod lane "
                       "B (3) pans, the velocity lane (8) accents.",
           "beat broken drums",
           {"vco1Wave": "Sine", "vco2Level": 0.0, "vcoEgShape": "EXP", "vco1Freq": 55.0,
            "vco1EgAmt": 24.0, "vcoDecay": 0.03, "noiseLevel": 0.2, "noiseColor": 0.3,
            "noiseDecay": 0.1, "cutoff": 5000.0, "vcaDecay": 0.22, "untz": 0.3,
            "pitchSteps": "7", "velSteps": "8", "modADest": "NOISE", "modASteps": "4",
            "modBDest": "PAN", "modBSteps": "3", "swing": 0.15},
           [sound("Broken Beat", "beat broken swung")],
           pattern=steps(pitch=[60, 60, 79, 60, 67, 79, 60, 60], vel=[1.0, 0.5, 0.9, 0.4, 0.7, 1.0, 0.45, 0.6],
                         mod_a=[0.5, 0.5, 0.9, 0.5, 0.5, 0.5, 0.5, 0.5],
                         mod_b=[0.5, 0.25, 0.75, 0.5, 0.5, 0.5, 0.5, 0.5])),

    recipe("Sequence", "An acid line that plays itself: square through the resonant low-pass, the "
                       "pitch lane (8) against an accent lane (6), mod lane A (5) sweeping the "
                       "cutoff and a synced LFO on the resonance.",
           "acid line bass",
           {"vco1Wave": "Square", "vco1Freq": 65.4, "vco2Level": 0.0, "cutoff": 320.0,
            "resonance": 0.78, "vcfEgAmt": 0.5, "vcfDecay": 0.2, "vcaDecay": 0.22,
            "preDrive": 2.5, "velSteps": "6", "modADest": "CUTOFF", "modASteps": "5",
            "lfoDest": "RESONANCE", "lfoSync": "on", "lfoRate": 0.3, "lfoAmt": 0.1},
           [sound("Acid Line", "acid line squelch")],
           pattern=steps(pitch=[60, 60, 72, 63, 60, 75, 70, 67], vel=[1.0, 0.6, 0.8, 0.6, 1.0, 0.7, 0.5, 0.5],
                         mod_a=[0.5, 0.7, 0.3, 0.85, 0.5, 0.5, 0.5, 0.5])),

    recipe("Sequence", "A shuffling shaker pattern: noise through the high-pass, the LFO slowly "
                       "recolouring it, mod lane A (3) stepping the VCA attack so some hits swell, "
                       "swung sixteenths.",
           "shaker groove swung",
           {"vco1Level": 0.0, "vco2Level": 0.0, "seqPitchMod": "OFF", "vcfMode": "HP",
            "noiseLevel": 0.95, "noiseColor": 0.4, "noiseDecay": 0.07, "cutoff": 5000.0,
            "resonance": 0.15, "vcaEg": 0.1, "vcaDecay": 0.06, "untz": 0.5, "modADest": "VCA EG",
            "modASteps": "3", "lfoDest": "NOISE COL", "lfoWave": "TRI", "lfoRate": 0.3,
            "lfoAmt": 0.2, "swing": 0.3},
           [sound("Shaker Groove", "shaker groove swung")],
           pattern=steps(vel=[0.9, 0.45, 0.7, 0.5, 0.9, 0.4, 0.75, 0.5],
                         mod_a=[0.3, 0.5, 0.7, 0.5, 0.5, 0.5, 0.5, 0.5])),

    recipe("Sequence", "A talking conga line: a sine hand drum whose pitch lane (5) and velocity "
                       "lane (7) drift apart, mod lane A (6) bending the pitch envelope per hit.",
           "conga latin polymetric",
           {"vco1Wave": "Sine", "vco1Freq": 210.0, "vco2Level": 0.0, "vcoEgShape": "EXP",
            "vco1EgAmt": 4.0, "vcoDecay": 0.02, "noiseLevel": 0.25, "noiseDecay": 0.01,
            "cutoff": 4000.0, "clickLevel": 0.2, "clickTune": 3000.0, "clickDecay": 0.005,
            "vcaDecay": 0.2, "untz": 0.2, "pitchSteps": "5", "velSteps": "7",
            "modADest": "VCO1 PITCH EG", "modASteps": "6"},
           [sound("Conga Talk", "conga talking")],
           pattern=steps(pitch=[60, 65, 60, 67, 55, 60, 60, 60], vel=[1.0, 0.55, 0.8, 0.5, 0.9, 0.6, 0.7, 0.6],
                         mod_a=[0.5, 0.7, 0.4, 0.5, 0.8, 0.5, 0.5, 0.5])),
]
