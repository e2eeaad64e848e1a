-- boq.db: estimates, their panel and hardware lines, and the two price catalogues.
-- The program opens this database but never creates it; the build makes it from this script.
-- STRICT keeps every column in the kind the program reads back (a REAL column refuses text).

CREATE TABLE boq_projects (
    id                   INTEGER PRIMARY KEY,
    user_id              TEXT NOT NULL,
    name                 TEXT NOT NULL,
    description          TEXT,
    status               TEXT NOT NULL DEFAULT 'draft',
    created_at           TEXT NOT NULL,
    updated_at           TEXT NOT NULL,
    total_materials_cost REAL NOT NULL DEFAULT 0,
    total_hardware_cost  REAL NOT NULL DEFAULT 0,
    labor_percent        REAL NOT NULL DEFAULT 25,
    total_cost           REAL NOT NULL DEFAULT 0,
    linked_model_id      INTEGER,
    linked_dsl_json      TEXT,
    retail_multiplier    REAL DEFAULT 3.5
) STRICT;

CREATE INDEX idx_boq_projects_user_id ON boq_projects (user_id);

-- Line ids are never reused, so a page holding an old id can never change someone else's line.
CREATE TABLE boq_panels (
    id            INTEGER PRIMARY KEY AUTOINCREMENT,
    project_id    INTEGER NOT NULL REFERENCES boq_projects (id),
    panel_type    TEXT NOT NULL,
    material_code TEXT NOT NULL,
    width         REAL NOT NULL,
    depth         REAL NOT NULL,
    thickness     REAL NOT NULL,
    quantity      INTEGER NOT NULL,
    edge_pattern  TEXT NOT NULL,
    edge_material TEXT,
    area_m2       REAL,
    cost_per_m2   REAL,
    edge_cost     REAL,
    total_cost    REAL,
    notes         TEXT
) STRICT;

CREATE INDEX idx_boq_panels_project_id ON boq_panels (project_id);

CREATE TABLE boq_hardware (
    id            INTEGER PRIMARY KEY AUTOINCREMENT,
    project_id    INTEGER NOT NULL REFERENCES boq_projects (id),
    hardware_code TEXT NOT NULL,
    description   TEXT,
    category      TEXT,
    quantity      INTEGER NOT NULL,
    cost_per_unit REAL NOT NULL,
    total_cost    REAL,
    notes         TEXT
) STRICT;

CREATE INDEX idx_boq_hardware_project_id ON boq_hardware (project_id);

CREATE TABLE boq_materials_prices (
    id              INTEGER PRIMARY KEY,
    material_code   TEXT NOT NULL,
    description     TEXT NOT NULL,
    category        TEXT NOT NULL,
    thickness_mm    REAL,
    cost_per_m2     REAL NOT NULL,
    edge_cost_per_m REAL NOT NULL,
    currency        TEXT NOT NULL DEFAULT 'RUB',
    is_active       INTEGER NOT NULL DEFAULT 1
) STRICT;

CREATE INDEX idx_boq_materials_prices_code ON boq_materials_prices (material_code);

CREATE TABLE boq_hardware_prices (
    id            INTEGER PRIMARY KEY,
    hardware_code TEXT NOT NULL,
    description   TEXT NOT NULL,
    category      TEXT NOT NULL,
    supplier      TEXT,
    cost_per_unit REAL NOT NULL,
    currency      TEXT NOT NULL DEFAULT 'RUB',
    is_active     INTEGER NOT NULL DEFAULT 1
) STRICT;

CREATE INDEX idx_boq_hardware_prices_code ON boq_hardware_prices (hardware_code);

-- Sample catalogue, in roubles. Categories sort so that white 16 mm chipboard is listed first:
-- it is the estimate editor's default material for a new panel.
INSERT INTO boq_materials_prices (material_code, description, category, thickness_mm, cost_per_m2, edge_cost_per_m) VALUES
    ('LDSP_16_white', 'ЛДСП белая 16 мм',                 'chipboard',       16, 540,  32),
    ('LDSP_18_white', 'ЛДСП белая 18 мм',                 'chipboard',       18, 620,  36),
    ('LDSP_25_white', 'ЛДСП белая 25 мм (столешницы)',    'chipboard',       25, 960,  48),
    ('LDSP_16_wood',  'ЛДСП 16 мм, декор под дерево',     'chipboard_decor', 16, 710,  38),
    ('DVP_3',         'ДВП 3 мм (задние стенки)',         'fibreboard',       3, 165,   0),
    ('HDF_3_white',   'ХДФ 3 мм белая',                   'fibreboard',       3, 310,   0),
    ('DVP_6',         'ДВП 6 мм',                         'fibreboard',       6, 260,   0),
    ('MDF_16',        'МДФ 16 мм',                        'mdf',             16, 1150, 55),
    ('MDF_16_glossy', 'МДФ 16 мм, глянцевая плёнка',      'mdf',             16, 2650, 95),
    ('MDF_18',        'МДФ 18 мм',                        'mdf',             18, 1290, 60);

INSERT INTO boq_hardware_prices (hardware_code, description, category, supplier, cost_per_unit) VALUES
    ('SH_F18',         'Эксцентриковая стяжка со штоком',             'fastener', NULL,      14),
    ('Blum_110',       'Петля Blum Clip Top 110° с доводчиком',       'hinge',    'Blum',    385),
    ('Blum_95_corner', 'Петля Blum 95° для углового шкафа',           'hinge',    'Blum',    560),
    ('Hettich_110',    'Петля Hettich Sensys 110°',                   'hinge',    'Hettich', 310),
    ('Boyard_110',     'Петля Boyard 110° с доводчиком',              'hinge',    'Boyard',  98),
    ('Tandem_450',     'Направляющая Blum Tandem 450 мм (одна)',      'slide',    'Blum',    1450),
    ('Tandem_500',     'Направляющая Blum Tandem 500 мм (одна)',      'slide',    'Blum',    1590),
    ('Ball_450',       'Шариковая направляющая 450 мм (одна)',        'slide',    NULL,      340),
    ('Handle_128',     'Ручка-скоба 128 мм',                          'handle',   NULL,      190),
    ('Handle_hidden',  'Скрытая ручка-профиль',                       'handle',   NULL,      620),
    ('Leg_100',        'Опора регулируемая 100 мм',                   'leg',      NULL,      48),
    ('Leg_hidden',     'Скрытая опора с цоколем',                     'leg',      NULL,      135);
