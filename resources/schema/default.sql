-- Schema of the factory database "default.db".
--
-- Every connection of the client runs with "PRAGMA foreign_keys = ON", so the ON DELETE CASCADE
-- references below do all deleting of dependent rows: the code deletes only the parent row.
-- User-data tables start empty; the first start creates the super user.
--
-- The merge of a backed-up database sets the triggers below aside while it copies rows, so the
-- rights rows arrive exactly as they were backed up and no device or channel grants them again.

-- Users. Columns 0-6 are read by position, so their order is fixed. Password holds a salted
-- hash, never the password itself.
CREATE TABLE TUser (
    ID INTEGER PRIMARY KEY,
    Name TEXT NOT NULL,
    Password TEXT,
    Type INTEGER,
    ParentUserID INTEGER REFERENCES TUser(ID) ON DELETE CASCADE,
    LoginTimes INTEGER,
    LastLoginTime TEXT,
    DeviceOP INTEGER,
    GroupOP INTEGER,
    LogOP INTEGER,
    EmapOP INTEGER,
    LocalRecordSchuOP INTEGER,
    AlarmConfig INTEGER
);
CREATE UNIQUE INDEX IX_TUser_Name ON TUser(Name);
CREATE INDEX IX_TUser_ParentUserID ON TUser(ParentUserID);
CREATE INDEX IX_TUser_Type ON TUser(Type);

-- Per-device rights of a user. One row per (user, device).
CREATE TABLE TDeviceRight (
    UserID INTEGER REFERENCES TUser(ID) ON DELETE CASCADE,
    DeviceID INTEGER REFERENCES TDevice(ID) ON DELETE CASCADE,
    DeviceConfig INTEGER,
    Dualtalk INTEGER
);
CREATE UNIQUE INDEX IX_TDeviceRight_User_Device ON TDeviceRight(UserID, DeviceID);
CREATE INDEX IX_TDeviceRight_DeviceID ON TDeviceRight(DeviceID);

-- Per-channel rights of a user. One row per (user, group channel).
CREATE TABLE TChannelRight (
    UserID INTEGER REFERENCES TUser(ID) ON DELETE CASCADE,
    GroupChannelID INTEGER REFERENCES TGroupChannel(ID) ON DELETE CASCADE,
    LiveView INTEGER,
    PTZControl INTEGER,
    Capture INTEGER,
    Record INTEGER,
    Playback INTEGER,
    DownloadRecord INTEGER,
    RemoteRecord INTEGER,
    LocalPlayBack INTEGER
);
CREATE UNIQUE INDEX IX_TChannelRight_User_Channel ON TChannelRight(UserID, GroupChannelID);
CREATE INDEX IX_TChannelRight_GroupChannelID ON TChannelRight(GroupChannelID);

-- Recorders and cameras, real and virtual. Password stays recoverable: the device library
-- needs it to log in.
CREATE TABLE TDevice (
    ID INTEGER PRIMARY KEY,
    Name TEXT,
    Address TEXT,
    DeviceID TEXT,
    IDType INTEGER,
    Port INTEGER,
    User TEXT,
    Password TEXT,
    ChannelNum INTEGER,
    IsVirtualDevice INTEGER
);
CREATE INDEX IX_TDevice_Name ON TDevice(Name);
CREATE INDEX IX_TDevice_DeviceID ON TDevice(DeviceID);
CREATE INDEX IX_TDevice_Address_Port ON TDevice(Address, Port);

-- Administrators get full rights on every new device.
CREATE TRIGGER Insert_Device AFTER INSERT ON TDevice
BEGIN
    INSERT OR IGNORE INTO TDeviceRight(UserID, DeviceID, DeviceConfig, Dualtalk)
        SELECT ID, NEW.ID, 1, 1 FROM TUser WHERE Type = 1;
END;

-- The group tree: groups, placements of devices in groups, channels of a placement.
CREATE TABLE TGroup (
    ID INTEGER PRIMARY KEY,
    Name TEXT,
    OrderNum INTEGER
);

CREATE TABLE TGroupDevice (
    ID INTEGER PRIMARY KEY,
    Name TEXT,
    DeviceID INTEGER REFERENCES TDevice(ID) ON DELETE CASCADE,
    GroupID INTEGER REFERENCES TGroup(ID) ON DELETE CASCADE,
    OrderNum INTEGER
);
CREATE INDEX IX_TGroupDevice_GroupID ON TGroupDevice(GroupID, OrderNum);
CREATE INDEX IX_TGroupDevice_DeviceID ON TGroupDevice(DeviceID);

CREATE TABLE TGroupChannel (
    ID INTEGER PRIMARY KEY,
    Name TEXT,
    GroupDeviceID INTEGER REFERENCES TGroupDevice(ID) ON DELETE CASCADE,
    NO INTEGER,
    StreamType INTEGER,
    StreamContent INTEGER,
    StreamProtocol INTEGER,
    OrderNum INTEGER,
    VirtualChID INTEGER
);
CREATE INDEX IX_TGroupChannel_GroupDeviceID ON TGroupChannel(GroupDeviceID, OrderNum);
CREATE INDEX IX_TGroupChannel_VirtualChID ON TGroupChannel(VirtualChID);

-- Administrators get every right on every new channel, local playback included.
CREATE TRIGGER Insert_GroupChannel AFTER INSERT ON TGroupChannel
BEGIN
    INSERT OR IGNORE INTO TChannelRight(UserID, GroupChannelID, LiveView, PTZControl, Capture,
                                        Record, Playback, DownloadRecord, RemoteRecord, LocalPlayBack)
        SELECT ID, NEW.ID, 1, 1, 1, 1, 1, 1, 1, 1 FROM TUser WHERE Type = 1;
END;

-- Logs. Searches filter on HappenTime and the object columns and sort newest first; the
-- retention clean-up deletes by HappenTime; the cascades look rows up by each parent column.
-- Each parent column's index also holds HappenTime, so that a search for one user or object
-- reads only the rows of its time range, already in order. The log clean-up creates the same
-- indexes in databases made before they existed (KVLogSql::ensureSearchIndexes).
-- A channel that goes (a recorder back with fewer channels) leaves its operation and alarm rows
-- in place without the channel link; the clean-up gives older databases that link
-- (KVLogSql::keepRowsOfRemovedChannels).
CREATE TABLE TSystemLog (
    ID INTEGER PRIMARY KEY ASC,
    UserID INTEGER,
    HappenTime DATETIME,
    LogType INTEGER,
    Content TEXT,
    Comment TEXT,
    CONSTRAINT "UserID" FOREIGN KEY (UserID) REFERENCES TUser(ID) ON DELETE CASCADE
);
CREATE INDEX IX_TSystemLog_HappenTime ON TSystemLog(HappenTime);
CREATE INDEX IX_TSystemLog_UserID_HappenTime ON TSystemLog(UserID, HappenTime);

CREATE TABLE TOperationLog (
    ID INTEGER PRIMARY KEY ASC,
    UserID INTEGER,
    GroupID INTEGER,
    GroupDeviceID INTEGER,
    GroupChannelID INTEGER,
    HappenTime DATETIME,
    LogType INTEGER,
    Content TEXT,
    Comment TEXT,
    CONSTRAINT "UserID" FOREIGN KEY (UserID) REFERENCES TUser(ID) ON DELETE CASCADE,
    CONSTRAINT "GroupID" FOREIGN KEY (GroupID) REFERENCES TGroup(ID) ON DELETE CASCADE,
    CONSTRAINT "GroupDeviceID" FOREIGN KEY (GroupDeviceID) REFERENCES TGroupDevice(ID) ON DELETE CASCADE,
    CONSTRAINT "GroupChannelID" FOREIGN KEY (GroupChannelID) REFERENCES TGroupChannel(ID) ON DELETE SET NULL
);
CREATE INDEX IX_TOperationLog_HappenTime ON TOperationLog(HappenTime);
CREATE INDEX IX_TOperationLog_UserID_HappenTime ON TOperationLog(UserID, HappenTime);
CREATE INDEX IX_TOperationLog_GroupID_HappenTime ON TOperationLog(GroupID, HappenTime);
CREATE INDEX IX_TOperationLog_GroupDeviceID_HappenTime ON TOperationLog(GroupDeviceID, HappenTime);
CREATE INDEX IX_TOperationLog_GroupChannelID_HappenTime ON TOperationLog(GroupChannelID, HappenTime);

CREATE TABLE TAlarmLog (
    ID INTEGER PRIMARY KEY ASC,
    UserID INTEGER,
    GroupID INTEGER,
    GroupDeviceID INTEGER,
    GroupChannelID INTEGER,
    HappenTime DATETIME,
    LogType INTEGER,
    Content INTEGER,
    Comment TEXT,
    CONSTRAINT "UserID" FOREIGN KEY (UserID) REFERENCES TUser(ID) ON DELETE CASCADE,
    CONSTRAINT "GroupID" FOREIGN KEY (GroupID) REFERENCES TGroup(ID) ON DELETE CASCADE,
    CONSTRAINT "GroupDeviceID" FOREIGN KEY (GroupDeviceID) REFERENCES TGroupDevice(ID) ON DELETE CASCADE,
    CONSTRAINT "GroupChannelID" FOREIGN KEY (GroupChannelID) REFERENCES TGroupChannel(ID) ON DELETE SET NULL
);
CREATE INDEX IX_TAlarmLog_HappenTime ON TAlarmLog(HappenTime);
CREATE INDEX IX_TAlarmLog_UserID_HappenTime ON TAlarmLog(UserID, HappenTime);
CREATE INDEX IX_TAlarmLog_GroupID_HappenTime ON TAlarmLog(GroupID, HappenTime);
CREATE INDEX IX_TAlarmLog_GroupDeviceID_HappenTime ON TAlarmLog(GroupDeviceID, HappenTime);
CREATE INDEX IX_TAlarmLog_GroupChannelID_HappenTime ON TAlarmLog(GroupChannelID, HappenTime);

-- Member channels of virtual devices. The rows go with their virtual device; a real device's
-- channels are taken out of virtual devices by the program, which also updates the in-memory
-- device, so there is no cascade on RealDeviceID.
CREATE TABLE TVirtualChannel (
    ID INTEGER PRIMARY KEY,
    VirtualDeviceID INTEGER REFERENCES TDevice(ID) ON DELETE CASCADE,
    RealDeviceID INTEGER,
    ChannelNo INTEGER,
    RowNo INTEGER
);
CREATE INDEX IX_TVirtualChannel_VirtualDeviceID ON TVirtualChannel(VirtualDeviceID, RowNo);
CREATE INDEX IX_TVirtualChannel_RealDeviceID ON TVirtualChannel(RealDeviceID);

-- Alarm linkage. AUTOINCREMENT: an id of a deleted strategy is never handed out again, so a new
-- strategy can never meet linkage rows of an old one; the cascades remove them anyway.
CREATE TABLE TAlarmConfigStrategy (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Name TEXT
);

CREATE TABLE TAlarmConfig (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    StrategyID INTEGER REFERENCES TAlarmConfigStrategy(ID) ON DELETE CASCADE,
    TriggerCapture INTEGER,
    TriggerRecord INTEGER,
    TriggerRecordTime INTEGER,
    TriggerPopup INTEGER,
    TriggerPopupTime INTEGER,
    TriggerSound INTEGER,
    SoundFilePath TEXT,
    CapturePicCount INTEGER,
    AlarmType INTEGER
);
CREATE INDEX IX_TAlarmConfig_Strategy_Type ON TAlarmConfig(StrategyID, AlarmType);

CREATE TABLE TChannelAlarmStrategy (
    ChannelID INTEGER REFERENCES TGroupChannel(ID) ON DELETE CASCADE,
    StrategyID INTEGER REFERENCES TAlarmConfigStrategy(ID) ON DELETE CASCADE
);
CREATE INDEX IX_TChannelAlarmStrategy_ChannelID ON TChannelAlarmStrategy(ChannelID);
CREATE INDEX IX_TChannelAlarmStrategy_StrategyID ON TChannelAlarmStrategy(StrategyID);

-- Local recording schedules. The day rows and channel links are rewritten whole by the program,
-- also for strategies that no longer exist, so they carry no reference to the strategy; ids are
-- never reused, so such rows can never attach to a new strategy.
CREATE TABLE TLocalRecordStrategy (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Name TEXT,
    LocalRecordStreamType INTEGER,
    SwitchFileTime INTEGER
);

CREATE TABLE TLocalRecordStrategyTime (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    weekDay INTEGER,
    NomalRecord INTEGER,
    MotionRecord INTEGER,
    AlarmRecord INTEGER,
    StrategyID INTEGER
);
CREATE INDEX IX_TLocalRecordStrategyTime_StrategyID ON TLocalRecordStrategyTime(StrategyID);

CREATE TABLE TLocalRecordSchedule (
    ChannelID INTEGER REFERENCES TGroupChannel(ID) ON DELETE CASCADE,
    StrategyID INTEGER,
    IsChecked INTEGER,
    IsStart INTEGER
);
CREATE INDEX IX_TLocalRecordSchedule_ChannelID ON TLocalRecordSchedule(ChannelID);

-- Index of local record files. No cascade: the files outlive their channel and the disk rotation
-- must still find them.
CREATE TABLE TLocalRecordFileInfo (
    ID INTEGER PRIMARY KEY,
    GroupDevId INTEGER,
    ChannelId INTEGER,
    filePath TEXT,
    SaveTime TEXT,
    StartTime TEXT,
    EndTime TEXT
);
CREATE INDEX IX_TLocalRecordFileInfo_SaveTime ON TLocalRecordFileInfo(SaveTime);
CREATE INDEX IX_TLocalRecordFileInfo_ChannelId ON TLocalRecordFileInfo(ChannelId);

-- Electronic maps and the channels and hot regions placed on them. Objects go with their map and
-- with their channel; a hot region keeps the id of a map it links to even after that map is gone.
CREATE TABLE TEmap (
    ID INTEGER PRIMARY KEY,
    Name TEXT,
    Path TEXT,
    ZoomRate REAL,
    CoordinateX REAL,
    CoordinateY REAL,
    Width REAL,
    Height REAL
);

CREATE TABLE TEmapObject (
    ID INTEGER PRIMARY KEY,
    CoordinateX REAL,
    CoordinateY REAL,
    Type INTEGER,
    EmapID INTEGER REFERENCES TEmap(ID) ON DELETE CASCADE,
    ChannelID INTEGER REFERENCES TGroupChannel(ID) ON DELETE CASCADE,
    LinkMapID INTEGER,
    Name TEXT,
    ColorName TEXT
);
CREATE INDEX IX_TEmapObject_EmapID ON TEmapObject(EmapID);
CREATE INDEX IX_TEmapObject_ChannelID ON TEmapObject(ChannelID);
