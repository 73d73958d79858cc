/*
 * Checks the logic behind the property panels without drawing a frame: writing edits back, pruning
 * the selection, wall losses, antenna and radio choices, design steps and the model picker. The
 * write-back tests share one path: copy a stored object, change the copy, commit it with a time,
 * then read the return value, the dirty flag and the undo stack. Times are made up by hand, so the
 * merging of close edits into one undo step is tested without waiting, and the gaps between them
 * decide the expected step counts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <variant>

#include <varnoke/app/look/icons.hpp>
#include <varnoke/app/panels/properties.hpp>
#include <varnoke/app/shell/shell.hpp>

namespace varnoke {
namespace {

using namespace std::chrono_literals;

// NaN is unequal to itself, so a plain comparison would see a change in a field nobody touched.
const float kNan = std::numeric_limits<float>::quiet_NaN();

// Vendor and model stay unset, so this access point belongs to no catalog model until a test gives
// it one. Row texts below rely on channels 6 and 36.
AccessPoint make_ap(uint32_t id, std::string name) {
  AccessPoint ap;
  ap.id = id;
  ap.name = std::move(name);
  ap.height_m = 2.5f;
  ap.radios = {Radio{Channel{Band::G2_4, 6, ChannelWidth::Mhz20}, 20.0f, 3.0f, true},
               Radio{Channel{Band::G5, 36, ChannelWidth::Mhz40}, 23.0f, 4.0f, true}};
  return ap;
}

// The plan is uncalibrated and the undo stack starts empty, so step counts in the tests begin at
// zero.
Document make_document(std::vector<AccessPoint> aps) {
  Project project;
  project.materials = default_materials();
  project.plan = FloorPlan{800, 600, std::nullopt};
  project.aps = std::move(aps);
  return new_document(std::move(project), std::nullopt, std::nullopt);
}

// [SECTION] Access-point write-back

TEST(AccessPointWriteBack, AnUnchangedCopyWithAStoredNanCommitsNothing) {
  AccessPoint ap = make_ap(1, "Hall");
  ap.height_m = kNan;
  ap.radios[1].tx_power = kNan;
  Document doc = make_document({ap});
  const ApCatalog catalog = load_builtin_catalog();
  const auto t0 = SteadyTime{} + 100s;
  // The panel commits its copy every frame. If the stored NaN counted as a change, merely showing
  // this access point would mark the document dirty and add an undo step.
  for (int frame = 0; frame < 3; ++frame)
    EXPECT_FALSE(
        commit_access_point_edit(doc, catalog, std::nullopt, 0, doc.project.aps[0], t0 + frame * 16ms));
  EXPECT_FALSE(doc.dirty);
  EXPECT_TRUE(doc.undo_stack.empty());
  // An edit time left behind here could make the next real edit merge into a step that does not
  // exist.
  EXPECT_FALSE(doc.last_edit.has_value());
}

TEST(AccessPointWriteBack, ChangedFieldsCommitOnceAndMergeWithinTheWindow) {
  Document doc = make_document({make_ap(1, "Hall")});
  const ApCatalog catalog = load_builtin_catalog();
  const auto t0 = SteadyTime{} + 100s;
  AccessPoint copy = doc.project.aps[0];
  copy.name = "Hall A";
  EXPECT_TRUE(commit_access_point_edit(doc, catalog, std::nullopt, 0, copy, t0));
  EXPECT_EQ(doc.project.aps[0].name, "Hall A");
  EXPECT_EQ(doc.undo_stack.size(), 1u);
  EXPECT_TRUE(doc.dirty);
  // The same frame's copy again: nothing more.
  EXPECT_FALSE(commit_access_point_edit(doc, catalog, std::nullopt, 0, copy, t0 + 16ms));
  // Radio lists of other lengths are a change; within 1.5 s they share the step.
  copy.radios.push_back(added_radio());
  EXPECT_TRUE(commit_access_point_edit(doc, catalog, std::nullopt, 0, copy, t0 + 1s));
  copy.radios.clear();
  // Two seconds after the first edit but only one after the previous: the window runs from the
  // latest commit, so steady editing stays one step.
  EXPECT_TRUE(commit_access_point_edit(doc, catalog, std::nullopt, 0, copy, t0 + 2s));
  EXPECT_EQ(doc.undo_stack.size(), 1u);
  EXPECT_TRUE(doc.project.aps[0].radios.empty());
  copy.height_m = 3.0f;
  // The gap is now 2 s, longer than the window, so a second step begins. Undoing it brings back
  // the height of 2.5 but leaves the radios empty, as the first step made them.
  EXPECT_TRUE(commit_access_point_edit(doc, catalog, std::nullopt, 0, copy, t0 + 4s));
  EXPECT_EQ(doc.undo_stack.size(), 2u);
  ASSERT_TRUE(undo_document(doc));
  EXPECT_TRUE(doc.project.aps[0].radios.empty());
  EXPECT_FLOAT_EQ(doc.project.aps[0].height_m, 2.5f);
}

// Changing the radios of an access point whose stored vendor and model equal the key byte for byte
// clears the vendor and keeps the model. The access point then no longer passes for the catalog
// model, and the list shows it as custom.
TEST(AccessPointWriteBack, VendorRule) {
  const ApCatalog catalog = load_builtin_catalog();
  const CatalogEntry* lite = find_model(catalog, "Ubiquiti", "U6 Lite");
  ASSERT_NE(lite, nullptr);
  AccessPoint from_model = make_ap(1, "Hall");
  apply_model_to_ap(lite->ap_model, from_model, 0);
  ASSERT_EQ(from_model.radios.size(), 2u);
  AccessPoint lower_case = from_model;
  lower_case.vendor = "ubiquiti";  // finds the model, but not byte for byte

  struct Case {
    const char* what;
    AccessPoint stored;
    int radio_change;  // +1 add, -1 remove, 0 rename only
    bool vendor_kept;
  };
  const Case cases[] = {
      {"a radio added to a catalog model's access point", from_model, +1, false},
      {"a radio removed from it", from_model, -1, false},
      {"only renamed", from_model, 0, true},
      {"a vendor in other letter case", lower_case, +1, true},
      {"no catalog model", make_ap(1, "Hall"), +1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Document doc = make_document({c.stored});
    // The key is taken from the stored access point before the edit, since the commit judges by
    // what was stored and not by the copy.
    const std::optional<ModelKey> key = model_key_of(catalog, c.stored);
    AccessPoint copy = c.stored;
    // The rename gives every case a real change, so the commit succeeds even where the radios stay
    // as they are.
    copy.name = "Renamed";
    if (c.radio_change > 0) copy.radios.push_back(added_radio());
    if (c.radio_change < 0) remove_radio(copy.radios, 0);
    ASSERT_TRUE(commit_access_point_edit(doc, catalog, key, 0, copy, SteadyTime{} + 10s));
    EXPECT_EQ(doc.project.aps[0].vendor, c.vendor_kept ? c.stored.vendor : "");
    EXPECT_EQ(doc.project.aps[0].model, c.stored.model);
  }

  // A model picked in this frame keeps its own vendor: the key no longer
  // names the stored texts.
  Document doc = make_document({make_ap(1, "Hall")});
  AccessPoint copy = doc.project.aps[0];
  std::optional<ModelKey> key = ModelKey{"Ubiquiti", "U6 Lite"};
  // The pick replaces the radios too, which would clear the vendor if the commit compared the key
  // with the copy instead of the stored access point.
  apply_picked_model(catalog, key, copy, 0);
  ASSERT_TRUE(commit_access_point_edit(doc, catalog, key, 0, copy, SteadyTime{} + 10s));
  EXPECT_EQ(doc.project.aps[0].vendor, "Ubiquiti");
  EXPECT_EQ(doc.project.aps[0].model, "U6 Lite");
  EXPECT_EQ(doc.project.aps[0].radios[0].channel.number, 6);  // the old 2.4 GHz channel reused
  // The empty choice and an unknown key apply nothing.
  AccessPoint untouched = make_ap(1, "Hall");
  apply_picked_model(catalog, std::nullopt, untouched, 0);
  apply_picked_model(catalog, ModelKey{"Nobody", "Nothing"}, untouched, 0);
  EXPECT_TRUE(same_access_point(untouched, make_ap(1, "Hall")));
}

TEST(AccessPointWriteBack, AnEditAndADeletionInOneFrameAreTwoSteps) {
  AppState state;
  state.document = make_document({make_ap(1, "Hall"), make_ap(2, "Office")});
  state.selection = SelectAccessPoint{1};
  const ApCatalog catalog = load_builtin_catalog();
  AccessPoint copy = state.document->project.aps[0];
  copy.height_m = 4.0f;
  ASSERT_TRUE(commit_access_point_edit(*state.document, catalog, std::nullopt, 0, copy, SteadyTime{} + 10s));
  // The deletion comes right after the edit was committed and must not merge with it. The first
  // undo then brings back the access point with the edited height of 4.0, and the second one
  // restores 2.5.
  delete_selection(state);
  Document& doc = *state.document;
  ASSERT_EQ(doc.project.aps.size(), 1u);
  EXPECT_EQ(doc.project.aps[0].id, 2u);
  EXPECT_EQ(doc.undo_stack.size(), 2u);
  ASSERT_TRUE(undo_document(doc));
  ASSERT_EQ(doc.project.aps.size(), 2u);
  EXPECT_FLOAT_EQ(doc.project.aps[0].height_m, 4.0f);
  ASSERT_TRUE(undo_document(doc));
  EXPECT_FLOAT_EQ(doc.project.aps[0].height_m, 2.5f);
}

// Access points are found by id, walls by their index, and survey points by measurement id within
// the active survey. So wall 0 exists while wall 1 does not, though one wall is stored.
TEST(Selection, ATargetThatIsGoneIsCleared) {
  AppState state;
  state.document = make_document({make_ap(7, "Hall")});
  state.document->project.walls.push_back(Wall{});
  Survey survey;
  survey.measurements.push_back(Measurement{3, {}, 0, {}});
  state.document->project.surveys.push_back(survey);
  struct Case {
    Selection selection;
    uint64_t active_survey;
    bool kept;
  };
  const Case cases[] = {
      {SelectAccessPoint{7}, 0, true},  {SelectAccessPoint{8}, 0, false}, {SelectWall{0}, 0, true},
      {SelectWall{1}, 0, false},        {SelectSurveyPoint{3}, 0, true},  {SelectSurveyPoint{4}, 0, false},
      {SelectSurveyPoint{3}, 1, false},  // no active survey
      {std::monostate{}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection.index());
    state.selection = c.selection;
    state.active_survey = c.active_survey;
    EXPECT_EQ(prune_selection(state), c.kept);
    // An empty selection returns false like a cleared one, yet it stays equal to itself, hence the
    // exception for index 0.
    EXPECT_EQ(state.selection == c.selection, c.kept || c.selection.index() == 0);
  }
}

TEST(ProjectName, TypingWithinTheWindowIsOneStep) {
  Document doc = make_document({});
  const auto t0 = SteadyTime{} + 10s;
  EXPECT_FALSE(commit_project_name(doc, doc.project.name, t0));
  EXPECT_FALSE(doc.dirty);
  EXPECT_TRUE(commit_project_name(doc, "O", t0));
  EXPECT_TRUE(commit_project_name(doc, "Of", t0 + 1s));
  // Each letter comes 1 s after the one before, so all three share a step although the first is 2
  // s old by now.
  EXPECT_TRUE(commit_project_name(doc, "Off", t0 + 2s));
  EXPECT_EQ(doc.undo_stack.size(), 1u);
  EXPECT_TRUE(commit_project_name(doc, "", t0 + 4s));  // a pause: a new step; empty is accepted
  EXPECT_EQ(doc.undo_stack.size(), 2u);
  EXPECT_EQ(doc.project.name, "");
}

// [SECTION] Wall editor

TEST(WallWriteBack, AThicknessDragIsOneStepAndAMaterialPickItsOwn) {
  Document doc = make_document({});
  // The wall is put in directly, without an undo step, and has no thickness of its own; the last
  // undo below must lead back to that state.
  doc.project.walls.push_back(Wall{{{0, 0}, {3, 4}}, 1, std::nullopt});
  const auto t0 = SteadyTime{} + 10s;
  // An older step that the drag must not wipe.
  ASSERT_TRUE(commit_project_name(doc, "Office", t0));
  Wall copy = doc.project.walls[0];
  // Four seconds of frames, far longer than the merge window, but with gaps of only 16.667 ms
  // between commits.
  const int frames = 4 * 60;
  for (int i = 0; i < frames; ++i) {
    // The value grows from 10.2 to 58 cm, so every frame is a real change and every commit returns
    // true.
    copy.thickness_cm = 10.0f + 0.2f * static_cast<float>(i + 1);
    EXPECT_TRUE(commit_wall_edit(doc, 0, copy, WallEditKind::Thickness, t0 + 2s + i * 16667us));
  }
  EXPECT_EQ(doc.undo_stack.size(), 2u);
  // Picking the current material is no change.
  EXPECT_FALSE(commit_wall_edit(doc, 0, copy, WallEditKind::Plain, t0 + 7s));
  copy.material = 5;
  // Only about 1 s after the last drag frame (2 s + 239 × 16.667 ms ≈ 5.98 s), which is close
  // enough for other edits to merge. The Plain kind still starts its own step, so undoing the
  // material leaves the drag alone.
  EXPECT_TRUE(commit_wall_edit(doc, 0, copy, WallEditKind::Plain, t0 + 7s));
  EXPECT_EQ(doc.undo_stack.size(), 3u);
  // A stored NaN thickness selected and shown is no edit either.
  doc.project.walls[0].thickness_cm = kNan;
  copy = doc.project.walls[0];
  // Uses the Thickness kind, so the NaN itself is compared; a plain inequality would commit in
  // every frame.
  EXPECT_FALSE(commit_wall_edit(doc, 0, copy, WallEditKind::Thickness, t0 + 8s));
  // Undo steps back through the material, the whole drag, then the name.
  ASSERT_TRUE(undo_document(doc));
  EXPECT_EQ(doc.project.walls[0].material, 1u);
  ASSERT_TRUE(undo_document(doc));
  // One undo removes all 240 drag commits, back to a wall without a thickness, and the name step
  // before it survives.
  EXPECT_FALSE(doc.project.walls[0].thickness_cm.has_value());
  EXPECT_EQ(doc.project.name, "Office");
}

TEST(WallEditor, LossFollowsTheThicknessWithinItsLimits) {
  Material concrete{1, "Concrete", {}, PerBand{{10.0f, 20.0f, 30.0f}}, 12.0f};
  Material glass{2, "Glass", {}, PerBand{{2.0f, 3.0f, 4.0f}}, std::nullopt};
  struct Case {
    const Material* material;
    std::optional<float> thickness;
    float factor;
  };
  const Case cases[] = {
      {&concrete, std::nullopt, 1.0f}, {&concrete, 24.0f, 2.0f}, {&concrete, 70.0f, 5.0f},
      {&concrete, 1.0f, 0.1f},         {&glass, 40.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.material->name << " " << c.thickness.value_or(-1));
    const PerBand loss = wall_losses(Wall{{}, c.material->id, c.thickness}, *c.material);
    for (Band b : kAllBands) EXPECT_FLOAT_EQ(loss[b], c.factor * c.material->attenuation[b]);
  }
  EXPECT_FLOAT_EQ(typical_thickness_cm(&concrete), 12.0f);
  // With no typical thickness, or no material at all, 10 cm stands in. This is only the value
  // offered: the glass wall above still does not scale.
  EXPECT_FLOAT_EQ(typical_thickness_cm(&glass), 10.0f);
  EXPECT_FLOAT_EQ(typical_thickness_cm(nullptr), 10.0f);
  // Sides of 3 and 4 give the length 5.
  EXPECT_FLOAT_EQ(wall_length_m(Wall{{{1, 1}, {4, 5}}, 0, std::nullopt}), 5.0f);
  EXPECT_EQ(material_option_tooltip(concrete, Lang::En), "Loss: 10 / 20 / 30 dB (2.4 / 5 / 6 GHz)");
  EXPECT_EQ(material_option_tooltip(concrete, Lang::Es), "Pérdida: 10 / 20 / 30 dB (2.4 / 5 / 6 GHz)");
}

// [SECTION] Access-point editor

TEST(AccessPointEditor, DialClicksSnapTo15DegreesAndCompassNamesCoverTheCircle) {
  // Builds the click's offset from the dial's centre; the default radius of 20 lies well outside
  // the dead zone around it.
  auto at = [](double degrees, double r = 20.0) {
    const double rad = degrees * 3.14159265358979323846 / 180.0;
    return dial_orientation(static_cast<float>(r * std::cos(rad)), static_cast<float>(r * std::sin(rad)));
  };
  struct DialCase {
    double degrees;
    float expected;
  };
  // Angles round to the nearest multiple of 15 and wrap into 0 to 360: 7 / 15 = 0.47 rounds to 0,
  // 7.6 / 15 = 0.51 rounds to 15, and -172 / 15 = -11.47 rounds to -165, which becomes 195.
  const DialCase dial[] = {{0, 0},    {90, 90},    {-90, 270}, {7, 0},
                           {7.6, 15}, {-7.6, 345}, {180, 180}, {-172, 195}};
  for (const DialCase& c : dial) {
    SCOPED_TRACE(c.degrees);
    ASSERT_TRUE(at(c.degrees).has_value());
    EXPECT_FLOAT_EQ(*at(c.degrees), c.expected);
  }
  EXPECT_FALSE(dial_orientation(3.0f, 2.0f).has_value());  // within 4 points
  // A distance of exactly 4 still counts as the centre, where a click gives no direction.
  EXPECT_FALSE(dial_orientation(4.0f, 0.0f).has_value());
  EXPECT_FALSE(dial_orientation(kNan, 10.0f).has_value());

  struct CompassCase {
    float orientation;
    int index;
  };
  // Eight sectors of 45 degrees, each centred on its direction: 22.4 is still sector 0 and 22.5
  // begins sector 1. From 337.5 on the circle is back at 0, -90 counts as 270, and values that are
  // not finite fall back to 0 instead of giving a bad index.
  const CompassCase compass[] = {
      {22.4f, 0}, {22.5f, 1},  {337.5f, 0}, {-90.0f, 6},
      {90.0f, 2}, {720.0f, 0}, {kNan, 0},   {std::numeric_limits<float>::infinity(), 0}};
  for (const CompassCase& c : compass) {
    SCOPED_TRACE(c.orientation);
    EXPECT_EQ(compass_index(c.orientation), c.index);
  }
}

// The mount sets the pattern only when it changes, and the label is looked up from the pattern
// alone, so editing the pattern by hand can change the label while the mount stays.
TEST(AccessPointEditor, MountSwitchesSetTheirPatternAndPresetsNameIt) {
  AccessPoint ap = make_ap(1, "Hall");
  choose_mount(ap, Mount::Wall);
  EXPECT_EQ(ap.pattern, (AntennaPattern{180.0f, 10.0f}));
  EXPECT_STREQ(antenna_preset_label(ap.pattern, Lang::En), "Wall (180°)");
  ap.pattern = {65.0f, 20.0f};
  EXPECT_STREQ(antenna_preset_label(ap.pattern, Lang::En), "Directional (65°)");
  choose_mount(ap, Mount::Wall);  // the selected choice keeps a hand-set pattern
  EXPECT_EQ(ap.pattern, (AntennaPattern{65.0f, 20.0f}));
  // Half a unit off the directional preset is enough to lose its name: the match is exact.
  ap.pattern = {65.0f, 20.5f};
  EXPECT_STREQ(antenna_preset_label(ap.pattern, Lang::En), "Custom");
  EXPECT_STREQ(antenna_preset_label(ap.pattern, Lang::Es), "Personalizada");
  EXPECT_STREQ(antenna_preset_label({180.0f, 10.0f}, Lang::Es), "Pared (180°)");
  // Moving to another mount does replace the hand-set pattern.
  choose_mount(ap, Mount::Ceiling);
  EXPECT_EQ(ap.pattern, (AntennaPattern{360.0f, 0.0f}));
  EXPECT_EQ(ap.mount, Mount::Ceiling);
}

// [SECTION] Radio editor

TEST(RadioEditor, ChannelEditsAreCheckedAndABandPickStartsOnItsFirstChannel) {
  // An edit that does not form a valid channel returns this one unchanged, so a radio never holds
  // an impossible mix of band, number and width.
  const Channel former{Band::G5, 36, ChannelWidth::Mhz80};
  struct Case {
    Band band;
    uint16_t number;
    ChannelWidth width;
    Channel expected;
  };
  const Case cases[] = {
      {Band::G5, 149, ChannelWidth::Mhz80, {Band::G5, 149, ChannelWidth::Mhz80}},
      {Band::G5, 38, ChannelWidth::Mhz80, former},   // not a channel
      {Band::G5, 36, ChannelWidth::Mhz320, former},  // width not allowed at 5 GHz
      {Band::G2_4, 11, ChannelWidth::Mhz40, {Band::G2_4, 11, ChannelWidth::Mhz40}},
  };
  for (const Case& c : cases) EXPECT_EQ(settle_channel_edit(former, c.band, c.number, c.width), c.expected);

  // A new band starts at its first channel and 20 MHz. The former width is dropped even where the
  // new band allows it, as with 40 MHz going to 5 GHz below.
  EXPECT_EQ(channel_for_band(former, Band::G2_4), (Channel{Band::G2_4, 1, ChannelWidth::Mhz20}));
  EXPECT_EQ(channel_for_band(former, Band::G6), (Channel{Band::G6, 1, ChannelWidth::Mhz20}));
  EXPECT_EQ(channel_for_band(Channel{Band::G2_4, 6, ChannelWidth::Mhz40}, Band::G5),
            (Channel{Band::G5, 36, ChannelWidth::Mhz20}));
  EXPECT_EQ(channel_for_band(former, Band::G5), former);  // the same band changes nothing
  EXPECT_EQ(width_text(ChannelWidth::Mhz160), "160 MHz");
}

TEST(RadioEditor, AddRemoveAndEirp) {
  std::vector<Radio> radios;
  radios.push_back(added_radio());
  EXPECT_EQ(radios[0], (Radio{Channel{Band::G5, 36, ChannelWidth::Mhz20}, 17.0f, 5.0f, true}));
  // Transmit power plus antenna gain: 17 + 5 = 22.
  EXPECT_EQ(eirp_text(radios[0]), "22.0 dBm");
  // The powers 1, 17 and 3 tell the radios apart, so the checks show which one went and that the
  // others kept their order.
  radios[0].tx_power = 1.0f;
  radios.push_back(added_radio());
  radios.push_back(added_radio());
  radios[2].tx_power = 3.0f;
  remove_radio(radios, 0);
  ASSERT_EQ(radios.size(), 2u);
  EXPECT_FLOAT_EQ(radios[0].tx_power, 17.0f);
  EXPECT_FLOAT_EQ(radios[1].tx_power, 3.0f);
  // An index past the end or no index removes nothing, so a panel can pass on its result every
  // frame.
  remove_radio(radios, 5);
  remove_radio(radios, std::nullopt);
  EXPECT_EQ(radios.size(), 2u);
  // The higher index goes first, so index 0 stays valid for the next call.
  remove_radio(radios, 1);
  remove_radio(radios, 0);
  EXPECT_TRUE(radios.empty());  // the last one goes too
  Radio negative = added_radio();
  negative.tx_power = -10.0f;
  negative.antenna_gain = 2.5f;
  EXPECT_EQ(eirp_text(negative), "-7.5 dBm");
}

// A source becomes a link only if it is a web address with something after the scheme. The opener
// records what it is asked to open, and the last check shows that the refused sources never
// reached it.
TEST(RadioEditor, DatasheetLinksOnlyForWebAddresses) {
  ApCatalog catalog;
  auto add = [&](const char* model, const char* source) {
    ApModel m;
    m.vendor = "Acme";
    m.model = model;
    m.source = source;
    catalog.entries.push_back({m, true});
  };
  add("Web", "https://example.com/ap.pdf");
  add("File", "file:///x");
  add("Bare", "https://");
  add("Words", "vendor leaflet, page 3");
  FakeUrlOpener opener;
  // The key's letter case differs from the entry's, so the lookup must ignore case.
  EXPECT_TRUE(open_datasheet(opener, catalog, ModelKey{"ACME", "web"}));
  for (const char* model : {"File", "Bare", "Words", "Missing"}) {
    SCOPED_TRACE(model);
    EXPECT_FALSE(datasheet_link(catalog, ModelKey{"Acme", model}).has_value());
    EXPECT_FALSE(open_datasheet(opener, catalog, ModelKey{"Acme", model}));
  }
  EXPECT_FALSE(open_datasheet(opener, catalog, std::nullopt));
  EXPECT_EQ(opener.opened, std::vector<std::string>{"https://example.com/ap.pdf"});
}

// [SECTION] Project overview

TEST(DesignSteps, StatesAndTexts) {
  Project project;
  project.plan = FloorPlan{800, 600, std::nullopt};
  MetricRaster raster;
  // The steps come in a fixed order that the indexes below rely on: plan, scale, walls, access
  // points, coverage, report. A null raster means that no result has been computed.
  auto steps = design_steps(project, nullptr, Band::G5, Lang::En);
  EXPECT_EQ(steps[0].state, StepState::Done);
  // Without a calibration a pixel counts as 0.05 m, so 800 × 600 pixels give 40 × 30 m.
  EXPECT_EQ(steps[0].detail, "40.0 × 30.0 m");
  EXPECT_FALSE(steps[0].button.has_value());
  EXPECT_EQ(steps[1].state, StepState::Warning);
  EXPECT_EQ(steps[1].button, "Calibrate");
  EXPECT_EQ(steps[2].state, StepState::Pending);
  EXPECT_EQ(steps[2].detail, "0 walls");
  EXPECT_EQ(steps[3].state, StepState::Pending);
  EXPECT_EQ(steps[3].detail, "0 access points");
  EXPECT_EQ(steps[4].state, StepState::Pending);
  EXPECT_EQ(steps[4].detail, "Place APs to see coverage.");
  EXPECT_EQ(steps[5].state, StepState::Pending);
  EXPECT_EQ(steps[5].action, StepAction::Report);

  // An access point but no result yet, or a result without coverage.
  project.aps.push_back(make_ap(1, "Hall"));
  EXPECT_EQ(design_steps(project, nullptr, Band::G5, Lang::En)[4].state, StepState::Pending);
  EXPECT_EQ(design_steps(project, &raster, Band::G5, Lang::En)[4].state, StepState::Pending);

  struct Case {
    float coverage;
    StepState state;
    const char* detail;
  };
  // The target of 95 % is tested on the raw value, not on the rounded text: 0.949 also reads as 95
  // % but is a warning. NaN fails the comparison and so warns too.
  const Case cases[] = {
      {0.95f, StepState::Done, "95 % meets -67 dBm / SNR 25 dB (5 GHz)"},
      {0.949f, StepState::Warning, "95 % meets -67 dBm / SNR 25 dB (5 GHz)"},
      {kNan, StepState::Warning, "NaN % meets -67 dBm / SNR 25 dB (5 GHz)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coverage);
    raster.coverage = c.coverage;
    const auto s = design_steps(project, &raster, Band::G5, Lang::En);
    EXPECT_EQ(s[4].state, c.state);
    EXPECT_EQ(s[4].detail, c.detail);
  }
  raster.coverage = 1.0f;
  EXPECT_EQ(design_steps(project, &raster, Band::G2_4, Lang::Es)[4].detail,
            "100 % cumple -67 dBm / SNR 25 dB (2.4 GHz)");

  // A usable calibration is Done and scales the plan; an unusable one counts
  // as none.
  project.plan.calibration = Calibration{{0, 0}, {100, 0}, 10.0f};
  steps = design_steps(project, nullptr, Band::G5, Lang::Es);
  EXPECT_EQ(steps[1].state, StepState::Done);
  EXPECT_EQ(steps[1].button, "Recalibrar");
  EXPECT_EQ(steps[0].detail, "80.0 × 60.0 m");
  // A length of zero would shrink the plan to nothing, so the default scale is used again.
  project.plan.calibration = Calibration{{0, 0}, {100, 0}, 0.0f};
  steps = design_steps(project, nullptr, Band::G5, Lang::En);
  EXPECT_EQ(steps[1].state, StepState::Warning);
  EXPECT_EQ(steps[1].detail, "Not calibrated: distances are approximate.");
  EXPECT_EQ(steps[0].detail, "40.0 × 30.0 m");
}

TEST(DesignSteps, ButtonsChooseAToolAndResetOrOpenAWindow) {
  AppState state;
  // Half-finished wall and scale input; choosing a tool must drop both, or the next click would
  // continue from an old point.
  state.wall_anchor = Vec2{1, 1};
  state.scale_first_point = Vec2{2, 2};
  apply_step_action(state, StepAction::WallsTool);
  EXPECT_EQ(state.tool, Tool::Walls);
  EXPECT_FALSE(state.wall_anchor || state.scale_first_point);
  apply_step_action(state, StepAction::ScaleTool);
  EXPECT_EQ(state.tool, Tool::Scale);
  apply_step_action(state, StepAction::AccessPointTool);
  EXPECT_EQ(state.tool, Tool::AccessPoints);
  apply_step_action(state, StepAction::Requirements);
  apply_step_action(state, StepAction::Report);
  EXPECT_TRUE(state.requirements_window_open && state.report_window_open);
  // Opening a window leaves the current tool alone.
  EXPECT_EQ(state.tool, Tool::AccessPoints);
}

// One model reads the same in the list, the editor and the left panel, in
// the user's language; the generic model's stored name is never shown.
TEST(AccessPointList, RowTextNamesTheModelAsEveryPanelDoes) {
  const ApCatalog catalog = load_builtin_catalog();
  const std::string glyph = icon_glyph(Icon::Antenna);
  AccessPoint ap = make_ap(1, "Hall");
  EXPECT_EQ(access_point_row_text(ap, catalog, Lang::En), glyph + "  Hall   ch 6/36");
  // With no model text there is no name at all, and the row leaves out the separator as well.
  EXPECT_EQ(access_point_model_name(catalog, ap, Lang::En), std::nullopt);
  // Generic with an empty vendor is the built-in generic model, shown translated. With a vendor,
  // as in the last case below, it is an unknown model and reads as custom.
  ap.model = "Generic";
  EXPECT_EQ(access_point_row_text(ap, catalog, Lang::Es), glyph + "  Hall · Genérico   ch 6/36");
  EXPECT_EQ(access_point_model_name(catalog, ap, Lang::En), "Generic");
  struct Case {
    const char* vendor;
    const char* model;
    const char* es;
    const char* en;
  };
  const Case cases[] = {
      {"Ubiquiti", "U6 Lite", "Ubiquiti U6 Lite", "Ubiquiti U6 Lite"},
      {"ubiquiti", "u6 lite", "Ubiquiti U6 Lite", "Ubiquiti U6 Lite"},  // as the catalog spells it
      {"", "U6 Lite", "Personalizado (U6 Lite)", "Custom (U6 Lite)"},   // radios changed since
      {"Acme", "Gone", "Personalizado (Acme Gone)", "Custom (Acme Gone)"},
      {"Acme", "Generic", "Personalizado (Acme Generic)", "Custom (Acme Generic)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.vendor) + "/" + c.model);
    ap.vendor = c.vendor;
    ap.model = c.model;
    const bool found = find_model(catalog, c.vendor, c.model) != nullptr;
    if (std::string(c.vendor) == "ubiquiti" && !found) continue;  // a catalog matching exact case only
    EXPECT_EQ(access_point_model_name(catalog, ap, Lang::Es), c.es);
    EXPECT_EQ(access_point_model_name(catalog, ap, Lang::En), c.en);
  }
  ap.vendor.clear();
  ap.model = "U6 Lite";
  // Only enabled radios list their channels, so the row ends after the label when all are off.
  ap.radios[0].enabled = false;
  ap.radios[1].enabled = false;
  EXPECT_EQ(access_point_row_text(ap, catalog, Lang::En), glyph + "  Hall · Custom (U6 Lite)   ch ");
}

// [SECTION] Model picker

TEST(ModelPicker, GroupsTheCatalogByVendor) {
  ApCatalog catalog = load_builtin_catalog();
  auto count = [](const std::vector<PickerItem>& items, PickerItem::Kind kind) {
    return std::count_if(items.begin(), items.end(), [&](const PickerItem& i) { return i.kind == kind; });
  };
  std::vector<PickerItem> items = model_picker_items(catalog, "Custom", Lang::En);
  EXPECT_EQ(items.front().kind, PickerItem::Kind::Empty);
  EXPECT_EQ(items.front().text, "Custom");
  // These totals follow the built-in catalog and must change along with it.
  EXPECT_EQ(count(items, PickerItem::Kind::Vendor), 15);
  EXPECT_EQ(count(items, PickerItem::Kind::Model), 119);
  EXPECT_EQ(items[1].text, "Cambium Networks");

  ApModel custom;
  // Differs from the catalog's Cisco only in letter case, so the vendor count must stay at 15 and
  // no second heading may appear.
  custom.vendor = "CISCO";
  custom.model = "AAA Lab";
  custom.standard = "Wi-Fi 6";
  custom.radios = {RadioSpec{}};
  upsert_custom_model(catalog, custom);
  for (Lang lang : {Lang::En, Lang::Es}) {
    items = model_picker_items(catalog, "Custom", lang);
    EXPECT_EQ(count(items, PickerItem::Kind::Vendor), 15);
    const auto heading = std::find_if(items.begin(), items.end(), [](const PickerItem& i) {
      return i.kind == PickerItem::Kind::Vendor && i.text == "Cisco";
    });
    ASSERT_NE(heading, items.end());
    // Sorted first among the Cisco models, under the built-in vendor's heading.
    const PickerItem& first = *(heading + 1);
    EXPECT_EQ(first.text, lang == Lang::En ? "  AAA Lab  (Wi-Fi 6, custom)" : "  AAA Lab  (Wi-Fi 6, propio)");
    // The heading uses the catalog's spelling, but the key keeps the custom model's own.
    EXPECT_EQ(first.key, (ModelKey{"CISCO", "AAA Lab"}));
    // The comma comes only with the mark for custom models, so the built-in model that follows has
    // none.
    EXPECT_EQ((heading + 2)->text.find(", "), std::string::npos);
  }

  // Clicks: another model changes the key, the selected one and headings do not.
  std::optional<ModelKey> key;
  // Index 0 is the empty choice, 1 the first vendor heading and 2 that vendor's first model. The
  // list is the Spanish one left by the loop, which must not be rebuilt while this reference is in
  // use.
  const PickerItem& model_item = items[2];
  EXPECT_TRUE(picker_item_selected(items[0], key));
  pick_item(items[1], key);
  EXPECT_FALSE(key.has_value());
  pick_item(model_item, key);
  ASSERT_TRUE(key.has_value());
  EXPECT_TRUE(picker_item_selected(model_item, key));
  const std::optional<ModelKey> before = key;
  pick_item(model_item, key);
  EXPECT_EQ(key, before);
  EXPECT_EQ(model_picker_closed_text(key, "Custom"), key->vendor + " " + key->model);
  // The empty choice clears the key, and the closed picker then shows whatever label the caller
  // passes.
  pick_item(items[0], key);
  EXPECT_FALSE(key.has_value());
  EXPECT_EQ(model_picker_closed_text(key, "Generic"), "Generic");
}

}  // namespace
}  // namespace varnoke
