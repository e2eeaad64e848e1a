-- knowledge_base.db: the onboarding questionnaire, its option-to-rule mappings, the catalogue of
-- global rules (all read-only for the program), and the users' answers and configurations.
PRAGMA foreign_keys = ON;

CREATE TABLE onboarding_questions (
    question_id      TEXT    NOT NULL PRIMARY KEY,
    category         TEXT    NOT NULL,
    order_index      INTEGER NOT NULL,
    question_text_ru TEXT    NOT NULL,
    question_text_en TEXT,
    help_text        TEXT,
    is_required      INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE question_options (
    option_id      TEXT    NOT NULL PRIMARY KEY,
    question_id    TEXT    NOT NULL REFERENCES onboarding_questions (question_id),
    option_text_ru TEXT    NOT NULL,
    option_text_en TEXT,
    order_index    INTEGER NOT NULL,
    is_default     INTEGER NOT NULL DEFAULT 0,
    icon_emoji     TEXT
);
CREATE INDEX idx_question_options_question ON question_options (question_id);

CREATE TABLE global_rules (
    rule_id     TEXT    NOT NULL PRIMARY KEY,
    category    TEXT    NOT NULL,
    subcategory TEXT,
    title       TEXT    NOT NULL,
    description TEXT,
    priority    INTEGER NOT NULL DEFAULT 0,
    rule_logic  TEXT    NOT NULL,
    applies_to  TEXT    NOT NULL DEFAULT '[]',
    source      TEXT,
    is_active   INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE option_rule_mappings (
    mapping_id            INTEGER PRIMARY KEY AUTOINCREMENT,
    option_id             TEXT    NOT NULL REFERENCES question_options (option_id),
    action_type           TEXT    NOT NULL,
    target_global_rule_id TEXT    REFERENCES global_rules (rule_id),
    parameter_name        TEXT,
    parameter_value       TEXT,
    custom_rule_logic     TEXT,
    priority              INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX idx_option_rule_mappings_option ON option_rule_mappings (option_id);

CREATE TABLE user_questionnaire_answers (
    answer_id   INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id     TEXT NOT NULL,
    question_id TEXT NOT NULL REFERENCES onboarding_questions (question_id),
    option_id   TEXT NOT NULL REFERENCES question_options (option_id),
    answered_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_user_questionnaire_answers_user ON user_questionnaire_answers (user_id);

-- One row per user and key: a later write of a key replaces the earlier row (and makes it active).
CREATE TABLE user_configurations (
    config_id        INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id          TEXT    NOT NULL,
    parameter_key    TEXT    NOT NULL,
    parameter_value  TEXT    NOT NULL,
    source_option_id TEXT    REFERENCES question_options (option_id),
    is_active        INTEGER NOT NULL DEFAULT 1,
    updated_at       TEXT    NOT NULL DEFAULT (datetime('now')),
    UNIQUE (user_id, parameter_key)
);

-- ---------------------------------------------------------------------------------------------
-- Global rules. applies_to names item types; rule_logic is one JSON value read by the generator.
-- ---------------------------------------------------------------------------------------------
INSERT INTO global_rules
    (rule_id, category, subcategory, title, description, priority, rule_logic, applies_to, source, is_active)
VALUES
('carcass_thickness_min', 'materials', 'carcass',
 'Минимальная толщина корпуса 16 мм',
 'Боковины, дно, крыша и стационарные полки не тоньше 16 мм.',
 100, '{"check":"min","field":"carcass.thickness_mm","value":16}',
 '["wardrobe","kitchen","vanity","tv_unit","shelf","wall_panel","kitchen_island"]', 'factory_standard', 1),

('shelf_span_strict', 'structure', 'shelves',
 'Пролёт полки не более 600 мм',
 'Полка длиннее 600 мм получает промежуточную стойку.',
 96, '{"check":"max","field":"shelf.span_mm","value":600,"otherwise":"add_partition"}',
 '["wardrobe","kitchen","tv_unit","shelf"]', 'questionnaire', 1),

('shelf_max_span', 'structure', 'shelves',
 'Пролёт полки не более 800 мм',
 'Полка из плиты 16 мм длиннее 800 мм прогибается под нагрузкой.',
 95, '{"check":"max","field":"shelf.span_mm","value":800,"otherwise":"add_partition"}',
 '["wardrobe","kitchen","tv_unit","shelf"]', 'factory_standard', 1),

('no_dvp_visible', 'prohibitions', 'materials',
 'ДВП не ставится в видимых местах',
 'Задняя стенка открытых полок и видимые стороны — только из плиты корпуса.',
 90, '{"forbid":{"material_prefix":"DVP_","where":["front","visible_side","open_shelf_back"]}}',
 '["wardrobe","kitchen","vanity","tv_unit","shelf","kitchen_island"]', 'questionnaire', 1),

('no_eccentric_kitchen', 'prohibitions', 'assembly',
 'Без эксцентриков в кухнях и санузлах',
 'Во влажных зонах корпуса собираются только на конфирматах.',
 88, '{"forbid":{"fastener":"minifix_15","zones":["kitchen","bathroom"]},"replace_with":"confirmat_7x50"}',
 '["kitchen","kitchen_island","vanity"]', 'questionnaire', 1),

('back_panel_groove', 'back_panel', 'mounting',
 'Задняя стенка в паз',
 'Паз 4×8 мм с отступом 10 мм от заднего края.',
 80, '{"back_panel":{"mount":"groove","groove_width_mm":4,"groove_depth_mm":8,"offset_from_edge_mm":10}}',
 '["wardrobe","kitchen","vanity","tv_unit","shelf","kitchen_island"]', 'factory_standard', 1),

('back_panel_nailed', 'back_panel', 'mounting',
 'Задняя стенка внакладку на гвоздях',
 NULL,
 80, '{"back_panel":{"mount":"surface","fastener":"nail_1.6x25","pitch_mm":150}}',
 '["wardrobe","kitchen","vanity","tv_unit","shelf","kitchen_island"]', 'questionnaire', 1),

('back_panel_screwed', 'back_panel', 'mounting',
 'Задняя стенка внакладку на саморезах',
 'Саморезы 3,5×16 с шагом не более 200 мм.',
 80, '{"back_panel":{"mount":"surface","fastener":"screw_3.5x16","pitch_mm":200}}',
 '["wardrobe","kitchen","vanity","tv_unit","shelf","kitchen_island"]', 'questionnaire', 1),

('back_panel_structural', 'back_panel', 'material',
 'Задняя стенка из ЛДСП как элемент жёсткости',
 'Стенка 16 мм ставится между боковинами на конфирматы.',
 75, '{"back_panel":{"material":"LDSP_16_white","fastener":"confirmat_7x50","counts_as_stiffener":true}}',
 '["wardrobe","tv_unit","shelf"]', 'questionnaire', 1),

('confirmat_assembly', 'assembly', 'fasteners',
 'Сборка на конфирматах',
 'Отступ от края 50 мм, шаг не более 300 мм.',
 70, '{"fastener":"confirmat_7x50","edge_offset_mm":50,"max_pitch_mm":300}',
 '["wardrobe","kitchen","vanity","tv_unit","shelf","kitchen_island"]', 'factory_standard', 1),

('eccentric_assembly', 'assembly', 'fasteners',
 'Сборка на эксцентриковых стяжках',
 'Стяжка в паре со шкантом, отступ 37 мм.',
 70, '{"fastener":"minifix_15","dowel":"dowel_8x30","edge_offset_mm":37,"max_pitch_mm":320}',
 '["wardrobe","kitchen","vanity","tv_unit","shelf","kitchen_island"]', 'questionnaire', 1),

('dowel_glue_assembly', 'assembly', 'fasteners',
 'Сборка на шкантах с клеем',
 'Неразборное соединение, шаг шкантов не более 160 мм.',
 70, '{"fastener":"dowel_8x30","glue":"PVA_D3","max_pitch_mm":160}',
 '["wardrobe","vanity","tv_unit","shelf"]', 'questionnaire', 1),

('edge_visible_2mm', 'edging', 'visible',
 'Кромка 2 мм на видимые торцы',
 'Передние торцы — ПВХ 2 мм, невидимые — 0,4 мм.',
 65, '{"edge":{"visible":"PVC_2mm","hidden":"PVC_0.4mm","front_faces":"visible"}}',
 '["wardrobe","kitchen","vanity","tv_unit","shelf","wall_panel","kitchen_island"]', 'factory_standard', 1),

('legacy_edge_1mm', 'edging', 'visible',
 'Кромка 1 мм на все торцы (устарело)',
 'Заменено правилом о кромке 2 мм.',
 64, '{"edge":{"visible":"PVC_1mm","hidden":"PVC_1mm"}}',
 '["wardrobe","kitchen","shelf"]', 'archive', 0),

('plinth_board', 'assembly', 'plinth',
 'Цоколь из ЛДСП высотой 100 мм',
 'Цокольная планка с отступом 50 мм от фасада.',
 60, '{"plinth":{"type":"board","height_mm":100,"setback_mm":50}}',
 '["wardrobe","kitchen","vanity","tv_unit","kitchen_island"]', 'factory_standard', 1),

('adjustable_legs', 'assembly', 'plinth',
 'Регулируемые опоры',
 'Две опоры на каждые 600 мм ширины, цоколь на клипсах.',
 60, '{"plinth":{"type":"legs","height_mm":[100,150],"legs_per_600mm":2,"clip_on_plinth":true}}',
 '["kitchen","kitchen_island","vanity"]', 'questionnaire', 1),

('hinge_count_by_height', 'hardware', 'hinges',
 'Число петель по высоте двери',
 NULL,
 58, '{"hinges_per_door":[{"max_height_mm":900,"count":2},{"max_height_mm":1600,"count":3},{"max_height_mm":2000,"count":4},{"max_height_mm":2400,"count":5}]}',
 '["wardrobe","kitchen","vanity","tv_unit"]', 'factory_standard', 1),

('hinge_soft_close', 'hardware', 'hinges',
 'Петли с доводчиком',
 'Угловые двери — петля 95°.',
 55, '{"hinge":{"code":"Blum_110","soft_close":true,"corner_code":"Blum_95_corner"}}',
 '["wardrobe","kitchen","vanity","tv_unit","kitchen_island"]', 'factory_standard', 1),

('drawer_full_extension', 'hardware', 'drawers',
 'Ящики полного выдвижения',
 'Глубина ящика кратна 50 мм, не меньше 270 мм.',
 52, '{"runner":"Tandem_500","extension":"full","depth_step_mm":50,"min_depth_mm":270}',
 '["wardrobe","kitchen","vanity","tv_unit","kitchen_island"]', 'factory_standard', 1),

('push_to_open', 'hardware', 'opening',
 'Открывание нажатием',
 'Фасады без ручек на толкателях, зазор 3 мм.',
 50, '{"opening":"push_to_open","handle":null,"gap_mm":3}',
 '["wardrobe","kitchen","vanity","tv_unit","kitchen_island"]', 'questionnaire', 1),

('gola_profile', 'hardware', 'handles',
 'Профиль Gola вместо ручек',
 NULL,
 46, '{"handle":"Handle_hidden","profile":"gola_L","front_overhang_mm":20}',
 '["kitchen","kitchen_island"]', 'questionnaire', 1),

('handle_standard_spacing', 'hardware', 'handles',
 'Ручки-скобы 128 мм',
 'Отступ ручки от края фасада 40 мм.',
 45, '{"handle":"Handle_128","centre_distance_mm":128,"offset_from_edge_mm":40}',
 '["wardrobe","kitchen","vanity","tv_unit","kitchen_island"]', 'factory_standard', 1),

('worktop_templating', 'kitchen', 'worktop',
 'Шаблон столешницы по месту',
 'Столешница из камня изготавливается после замера по шаблону.',
 41, '{"worktop":{"template_on_site":true,"allowance_mm":10}}',
 '["kitchen","kitchen_island","vanity"]', 'questionnaire', 1),

('worktop_overhang', 'kitchen', 'worktop',
 'Свес столешницы 30 мм',
 'Зазор у стены 5 мм, стык — еврозапил.',
 40, '{"worktop":{"front_overhang_mm":30,"back_gap_mm":5,"joint":"eurozapil"}}',
 '["kitchen","kitchen_island"]', 'factory_standard', 1),

('wall_panel_hidden_fixing', 'structure', 'wall_panel',
 'Стеновые панели на скрытом крепеже',
 'Монтажные рейки с шагом 600 мм, компенсационный зазор 3 мм.',
 30, '{"fixing":"hidden_rail","rail_pitch_mm":600,"expansion_gap_mm":3}',
 '["wall_panel"]', 'factory_standard', 1);

-- ---------------------------------------------------------------------------------------------
-- The questionnaire: twelve questions about the production standards.
-- ---------------------------------------------------------------------------------------------
INSERT INTO onboarding_questions
    (question_id, category, order_index, question_text_ru, question_text_en, help_text, is_required)
VALUES
('carcass_material', 'materials', 1,
 'Из какого материала вы делаете корпуса?', 'What material do you use for carcasses?',
 'Корпус — боковины, дно, крыша и полки изделия.', 1),
('carcass_thickness', 'materials', 2,
 'Какая толщина плиты корпуса?', 'What is the carcass board thickness?',
 'От толщины зависят крепёж и паз под заднюю стенку.', 1),
('back_panel', 'back_panel', 3,
 'Из чего делаете заднюю стенку?', 'What is the back panel made of?',
 NULL, 1),
('back_mount', 'back_panel', 4,
 'Как крепите заднюю стенку?', 'How do you fix the back panel?',
 'Выбирайте по своему оборудованию: паз требует пазовой фрезы или пилы.', 1),
('fasteners', 'assembly', 5,
 'Какой крепёж используете для сборки корпуса?', 'Which fasteners do you use to assemble carcasses?',
 NULL, 1),
('plinth', 'assembly', 6,
 'Как делаете цоколь?', 'How do you make the plinth?',
 'Цоколь — нижняя часть изделия между полом и дном корпуса.', 1),
('edging', 'edging', 7,
 'Какую кромку ставите на торцы?', 'What edge banding do you apply?',
 'Видимые торцы — передние и открытые боковые.', 1),
('hinges', 'hardware', 8,
 'Какие петли ставите на распашные двери?', 'Which hinges do you fit on hinged doors?',
 NULL, 1),
('drawer_runners', 'hardware', 9,
 'Какие направляющие ставите на ящики?', 'Which drawer runners do you use?',
 NULL, 1),
('handles', 'hardware', 10,
 'Какие ручки ставите на фасады?', 'Which handles do you put on the fronts?',
 NULL, 0),
('worktops', 'kitchen', 11,
 'Какие столешницы ставите на кухнях?', 'Which worktops do you use in kitchens?',
 'Если кухни не делаете, выберите последний вариант.', 0),
('prohibitions', 'constraints', 12,
 'Что запрещено в вашем производстве?', 'What is forbidden in your production?',
 'Выберите главный запрет: он будет проверяться при генерации.', 0);

INSERT INTO question_options
    (option_id, question_id, option_text_ru, option_text_en, order_index, is_default, icon_emoji)
VALUES
('carcass_material_ldsp',    'carcass_material', 'ЛДСП', 'Laminated chipboard', 1, 1, '🪵'),
('carcass_material_mdf',     'carcass_material', 'МДФ', 'MDF', 2, 0, NULL),
('carcass_material_plywood', 'carcass_material', 'Фанера', 'Plywood', 3, 0, NULL),

('carcass_thickness_16', 'carcass_thickness', '16 мм', '16 mm', 1, 1, '📏'),
('carcass_thickness_18', 'carcass_thickness', '18 мм', '18 mm', 2, 0, '📏'),
('carcass_thickness_25', 'carcass_thickness', '25 мм', '25 mm', 3, 0, '📏'),

('back_panel_dvp3',   'back_panel', 'ДВП 3 мм', 'Hardboard 3 mm', 1, 1, NULL),
('back_panel_dvp6',   'back_panel', 'ДВП 6 мм', 'Hardboard 6 mm', 2, 0, NULL),
('back_panel_ldsp16', 'back_panel', 'ЛДСП 16 мм', 'Chipboard 16 mm', 3, 0, NULL),
('back_panel_none',   'back_panel', 'Без задней стенки', 'No back panel', 4, 0, '🚫'),

('back_mount_groove',  'back_mount', 'В паз', 'In a groove', 1, 1, NULL),
('back_mount_nailed',  'back_mount', 'Внакладку на гвоздях', 'Surface-mounted, nailed', 2, 0, NULL),
('back_mount_screwed', 'back_mount', 'Внакладку на саморезах', 'Surface-mounted, screwed', 3, 0, NULL),

('fasteners_confirmat',  'fasteners', 'Конфирматы', 'Confirmat screws', 1, 1, '🔩'),
('fasteners_eccentric',  'fasteners', 'Эксцентриковые стяжки', 'Cam locks', 2, 0, '🔩'),
('fasteners_dowel_glue', 'fasteners', 'Шканты с клеем', 'Dowels and glue', 3, 0, NULL),

('plinth_ldsp', 'plinth', 'Цоколь из ЛДСП', 'Chipboard plinth', 1, 1, NULL),
('plinth_legs', 'plinth', 'Регулируемые опоры', 'Adjustable legs', 2, 0, NULL),
('plinth_none', 'plinth', 'Без цоколя (навесные или на полу)', 'No plinth', 3, 0, NULL),

('edging_mixed',     'edging', 'ПВХ 2 мм на видимые, 0,4 мм на невидимые', 'PVC 2 mm visible, 0.4 mm hidden', 1, 1, NULL),
('edging_thin_all',  'edging', 'ПВХ 0,4 мм на все торцы', 'PVC 0.4 mm everywhere', 2, 0, NULL),
('edging_thick_all', 'edging', 'ПВХ 2 мм на все торцы', 'PVC 2 mm everywhere', 3, 0, NULL),
('edging_abs',       'edging', 'ABS-кромка', 'ABS edging', 4, 0, NULL),

('hinges_blum_soft',   'hinges', 'Blum с доводчиком', 'Blum with soft close', 1, 1, '🚪'),
('hinges_budget_soft', 'hinges', 'Бюджетные с доводчиком', 'Budget with soft close', 2, 0, NULL),
('hinges_no_soft',     'hinges', 'Без доводчика', 'Without soft close', 3, 0, NULL),
('hinges_push',        'hinges', 'Push-to-open (толкатели)', 'Push-to-open', 4, 0, '👆'),

('runners_tandem_full', 'drawer_runners', 'Tandem полного выдвижения', 'Tandem, full extension', 1, 1, '🗄️'),
('runners_ball',        'drawer_runners', 'Шариковые направляющие', 'Ball-bearing runners', 2, 0, NULL),
('runners_roller',      'drawer_runners', 'Роликовые направляющие', 'Roller runners', 3, 0, NULL),

('handles_128',    'handles', 'Скоба 128 мм', 'Bar handle 128 mm', 1, 1, NULL),
('handles_hidden', 'handles', 'Профиль Gola (скрытые ручки)', 'Gola profile', 2, 0, NULL),
('handles_push',   'handles', 'Без ручек, на толкателях', 'Handleless, push-to-open', 3, 0, '👆'),

('worktop_postforming', 'worktops', 'Постформинг 38 мм', 'Postformed 38 mm', 1, 1, NULL),
('worktop_compact',     'worktops', 'Компакт-плита 12 мм', 'Compact laminate 12 mm', 2, 0, NULL),
('worktop_stone',       'worktops', 'Искусственный камень', 'Solid surface', 3, 0, '🪨'),
('worktop_none',        'worktops', 'Столешницы не делаем', 'We do not make worktops', 4, 0, NULL),

('prohibition_none',              'prohibitions', 'Особых запретов нет', 'No special prohibitions', 1, 1, '✅'),
('prohibition_dvp_visible',       'prohibitions', 'ДВП в видимых местах', 'Hardboard where it can be seen', 2, 0, '⛔'),
('prohibition_long_shelves',      'prohibitions', 'Полки длиннее 600 мм без опоры', 'Shelves over 600 mm without support', 3, 0, '⛔'),
('prohibition_eccentric_kitchen', 'prohibitions', 'Эксцентрики в кухнях и санузлах', 'Cam locks in kitchens and bathrooms', 4, 0, '⛔');

-- ---------------------------------------------------------------------------------------------
-- What each option does to the user's configuration (highest priority applied first).
-- ---------------------------------------------------------------------------------------------
INSERT INTO option_rule_mappings
    (option_id, action_type, target_global_rule_id, parameter_name, parameter_value, custom_rule_logic, priority)
VALUES
('carcass_material_ldsp',    'set_parameter', NULL, 'carcass_material', 'LDSP', NULL, 10),
('carcass_material_mdf',     'set_parameter', NULL, 'carcass_material', 'MDF', NULL, 10),
('carcass_material_plywood', 'set_parameter', NULL, 'carcass_material', 'PLYWOOD', NULL, 10),
('carcass_material_plywood', 'disable_rule', 'edge_visible_2mm', NULL, NULL, '{"edge":"lacquer"}', 5),

('carcass_thickness_16', 'set_parameter', NULL, 'carcass_thickness_mm', '16', NULL, 10),
('carcass_thickness_16', 'enable_rule', 'carcass_thickness_min', NULL, NULL, NULL, 5),
('carcass_thickness_18', 'set_parameter', NULL, 'carcass_thickness_mm', '18', NULL, 10),
('carcass_thickness_18', 'enable_rule', 'carcass_thickness_min', NULL, NULL, NULL, 5),
('carcass_thickness_25', 'set_parameter', NULL, 'carcass_thickness_mm', '25', NULL, 10),
('carcass_thickness_25', 'disable_rule', 'shelf_max_span', NULL, NULL, NULL, 5),

('back_panel_dvp3',   'set_parameter', NULL, 'back_panel_material', 'DVP_3', NULL, 10),
('back_panel_dvp6',   'set_parameter', NULL, 'back_panel_material', 'DVP_6', NULL, 10),
('back_panel_ldsp16', 'set_parameter', NULL, 'back_panel_material', 'LDSP_16_white', NULL, 10),
('back_panel_ldsp16', 'enable_rule', 'back_panel_structural', NULL, NULL, NULL, 5),
('back_panel_none',   'set_parameter', NULL, 'back_panel_material', 'none', NULL, 10),
('back_panel_none',   'disable_rule', 'back_panel_groove', NULL, NULL, NULL, 5),

('back_mount_groove',  'enable_rule', 'back_panel_groove', NULL, NULL, NULL, 20),
('back_mount_groove',  'disable_rule', 'back_panel_nailed', NULL, NULL, NULL, 15),
('back_mount_groove',  'set_parameter', NULL, 'back_panel_mount', 'groove', NULL, 10),
('back_mount_nailed',  'enable_rule', 'back_panel_nailed', NULL, NULL, NULL, 20),
('back_mount_nailed',  'disable_rule', 'back_panel_groove', NULL, NULL, NULL, 15),
('back_mount_nailed',  'set_parameter', NULL, 'back_panel_mount', 'nailed', NULL, 10),
('back_mount_screwed', 'enable_rule', 'back_panel_screwed', NULL, NULL, NULL, 20),
('back_mount_screwed', 'disable_rule', 'back_panel_groove', NULL, NULL, NULL, 15),
('back_mount_screwed', 'set_parameter', NULL, 'back_panel_mount', 'screwed', NULL, 10),

('fasteners_confirmat',  'enable_rule', 'confirmat_assembly', NULL, NULL, NULL, 20),
('fasteners_confirmat',  'disable_rule', 'eccentric_assembly', NULL, NULL, NULL, 15),
('fasteners_confirmat',  'set_parameter', NULL, 'fastener_type', 'confirmat_7x50', NULL, 10),
('fasteners_eccentric',  'enable_rule', 'eccentric_assembly', NULL, NULL, NULL, 20),
('fasteners_eccentric',  'disable_rule', 'confirmat_assembly', NULL, NULL, NULL, 15),
('fasteners_eccentric',  'set_parameter', NULL, 'fastener_type', 'minifix_15', NULL, 10),
('fasteners_dowel_glue', 'enable_rule', 'dowel_glue_assembly', NULL, NULL, NULL, 20),
('fasteners_dowel_glue', 'disable_rule', 'confirmat_assembly', NULL, NULL, NULL, 15),
('fasteners_dowel_glue', 'disable_rule', 'eccentric_assembly', NULL, NULL, NULL, 15),
('fasteners_dowel_glue', 'set_parameter', NULL, 'fastener_type', 'dowel_8x30', NULL, 10),

('plinth_ldsp', 'enable_rule', 'plinth_board', NULL, NULL, NULL, 20),
('plinth_ldsp', 'set_parameter', NULL, 'plinth_type', 'board', NULL, 10),
('plinth_ldsp', 'set_parameter', NULL, 'plinth_height_mm', '100', NULL, 10),
('plinth_legs', 'enable_rule', 'adjustable_legs', NULL, NULL, NULL, 20),
('plinth_legs', 'disable_rule', 'plinth_board', NULL, NULL, NULL, 15),
('plinth_legs', 'set_parameter', NULL, 'plinth_type', 'legs', NULL, 10),
('plinth_legs', 'set_parameter', NULL, 'plinth_height_mm', '100', NULL, 10),
('plinth_none', 'disable_rule', 'plinth_board', NULL, NULL, NULL, 20),
('plinth_none', 'disable_rule', 'adjustable_legs', NULL, NULL, NULL, 20),
('plinth_none', 'set_parameter', NULL, 'plinth_type', 'none', NULL, 10),
('plinth_none', 'set_parameter', NULL, 'plinth_height_mm', '0', NULL, 10),

('edging_mixed',     'enable_rule', 'edge_visible_2mm', NULL, NULL, NULL, 20),
('edging_mixed',     'set_parameter', NULL, 'edge_visible', 'PVC_2mm', NULL, 10),
('edging_mixed',     'set_parameter', NULL, 'edge_hidden', 'PVC_0.4mm', NULL, 10),
('edging_thin_all',  'disable_rule', 'edge_visible_2mm', NULL, NULL, NULL, 20),
('edging_thin_all',  'set_parameter', NULL, 'edge_visible', 'PVC_0.4mm', NULL, 10),
('edging_thin_all',  'set_parameter', NULL, 'edge_hidden', 'PVC_0.4mm', NULL, 10),
('edging_thick_all', 'enable_rule', 'edge_visible_2mm', NULL, NULL, NULL, 20),
('edging_thick_all', 'set_parameter', NULL, 'edge_visible', 'PVC_2mm', NULL, 10),
('edging_thick_all', 'set_parameter', NULL, 'edge_hidden', 'PVC_2mm', NULL, 10),
('edging_abs',       'enable_rule', 'edge_visible_2mm', NULL, NULL, NULL, 20),
('edging_abs',       'set_parameter', NULL, 'edge_visible', 'ABS_2mm', NULL, 10),
('edging_abs',       'set_parameter', NULL, 'edge_hidden', 'ABS_0.8mm', NULL, 10),

('hinges_blum_soft',   'enable_rule', 'hinge_soft_close', NULL, NULL, NULL, 20),
('hinges_blum_soft',   'set_parameter', NULL, 'hinge_code', 'Blum_110', NULL, 10),
('hinges_blum_soft',   'set_parameter', NULL, 'hinge_soft_close', 'true', NULL, 10),
('hinges_budget_soft', 'enable_rule', 'hinge_soft_close', NULL, NULL, NULL, 20),
('hinges_budget_soft', 'set_parameter', NULL, 'hinge_code', 'Hinge_110_soft', NULL, 10),
('hinges_budget_soft', 'set_parameter', NULL, 'hinge_soft_close', 'true', NULL, 10),
('hinges_no_soft',     'disable_rule', 'hinge_soft_close', NULL, NULL, NULL, 20),
('hinges_no_soft',     'set_parameter', NULL, 'hinge_code', 'Hinge_110', NULL, 10),
('hinges_no_soft',     'set_parameter', NULL, 'hinge_soft_close', 'false', NULL, 10),
('hinges_push',        'enable_rule', 'push_to_open', NULL, NULL, NULL, 20),
('hinges_push',        'disable_rule', 'hinge_soft_close', NULL, NULL, NULL, 15),
('hinges_push',        'set_parameter', NULL, 'hinge_code', 'Blum_110', NULL, 10),
('hinges_push',        'set_parameter', NULL, 'hinge_soft_close', 'false', NULL, 10),

('runners_tandem_full', 'enable_rule', 'drawer_full_extension', NULL, NULL, NULL, 20),
('runners_tandem_full', 'set_parameter', NULL, 'drawer_runner_code', 'Tandem_500', NULL, 10),
('runners_ball',        'enable_rule', 'drawer_full_extension', NULL, NULL, NULL, 20),
('runners_ball',        'set_parameter', NULL, 'drawer_runner_code', 'Ball_450', NULL, 10),
('runners_roller',      'disable_rule', 'drawer_full_extension', NULL, NULL, NULL, 20),
('runners_roller',      'set_parameter', NULL, 'drawer_runner_code', 'Roller_400', NULL, 10),

('handles_128',    'enable_rule', 'handle_standard_spacing', NULL, NULL, NULL, 20),
('handles_128',    'set_parameter', NULL, 'handle_code', 'Handle_128', NULL, 10),
('handles_hidden', 'enable_rule', 'gola_profile', NULL, NULL, NULL, 20),
('handles_hidden', 'disable_rule', 'handle_standard_spacing', NULL, NULL, NULL, 15),
('handles_hidden', 'set_parameter', NULL, 'handle_code', 'Handle_hidden', NULL, 10),
('handles_push',   'enable_rule', 'push_to_open', NULL, NULL, NULL, 20),
('handles_push',   'disable_rule', 'handle_standard_spacing', NULL, NULL, NULL, 15),
('handles_push',   'set_parameter', NULL, 'handle_code', 'none', NULL, 10),

('worktop_postforming', 'enable_rule', 'worktop_overhang', NULL, NULL, NULL, 20),
('worktop_postforming', 'set_parameter', NULL, 'worktop_type', 'postforming', NULL, 10),
('worktop_postforming', 'set_parameter', NULL, 'worktop_thickness_mm', '38', NULL, 10),
('worktop_compact',     'enable_rule', 'worktop_overhang', NULL, NULL, NULL, 20),
('worktop_compact',     'set_parameter', NULL, 'worktop_type', 'compact', NULL, 10),
('worktop_compact',     'set_parameter', NULL, 'worktop_thickness_mm', '12', NULL, 10),
('worktop_stone',       'enable_rule', 'worktop_templating', NULL, NULL, NULL, 20),
('worktop_stone',       'enable_rule', 'worktop_overhang', NULL, NULL, NULL, 20),
('worktop_stone',       'set_parameter', NULL, 'worktop_type', 'solid_surface', NULL, 10),
('worktop_stone',       'set_parameter', NULL, 'worktop_thickness_mm', '12', NULL, 10),
('worktop_none',        'disable_rule', 'worktop_overhang', NULL, NULL, NULL, 20),
('worktop_none',        'set_parameter', NULL, 'worktop_type', 'none', NULL, 10),

('prohibition_dvp_visible',       'enable_rule', 'no_dvp_visible', NULL, NULL, NULL, 20),
('prohibition_long_shelves',      'enable_rule', 'shelf_span_strict', NULL, NULL, NULL, 20),
('prohibition_long_shelves',      'set_parameter', NULL, 'shelf_max_span_mm', '600', NULL, 10),
('prohibition_eccentric_kitchen', 'enable_rule', 'no_eccentric_kitchen', NULL, NULL, NULL, 20),
('prohibition_eccentric_kitchen', 'disable_rule', 'eccentric_assembly', NULL, NULL, '{"zones":["kitchen","bathroom"]}', 15);
